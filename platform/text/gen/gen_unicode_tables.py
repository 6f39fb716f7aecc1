#!/usr/bin/env python3
"""Builds the character tables of the text library from the Unicode Character Database.

Reads UnicodeData.txt, SpecialCasing.txt, PropList.txt and DerivedCoreProperties.txt and
writes one C++ source with a two-stage lookup: code point -> block -> record, where a record
holds the property flags and the lower-case mapping of the code point. Only the standard
library is used, so any python3 on the build machine will do.
"""

import argparse
import os
import sys

MAX_CODE_POINT = 0x10FFFF
BLOCK_SHIFT = 7
BLOCK_SIZE = 1 << BLOCK_SHIFT

# Flag bits; src/char_table.h declares the same values.
WHITE_SPACE = 1
CASED = 2
CASE_IGNORABLE = 4
LOWER_EXPANDS = 8

CAPITAL_SIGMA = 0x03A3
FINAL_SMALL_SIGMA = 0x03C2
MAX_EXPANSION = 3


def data_lines(path):
    """Yields the fields of each non-comment line, comments and blanks stripped."""
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_range(text):
    if ".." in text:
        first, last = text.split("..")
        return int(first, 16), int(last, 16)
    return int(text, 16), int(text, 16)


def read_property(path, wanted):
    """Code points that have the binary property `wanted` in a PropList-style file."""
    points = set()
    for fields in data_lines(path):
        if fields[1] == wanted:
            first, last = parse_range(fields[0])
            points.update(range(first, last + 1))
    if not points:
        sys.exit(f"{path}: no code point has {wanted}")
    return points


def read_lower_mappings(unicode_data, special_casing):
    """Full lower-case mapping: simple mappings overridden by unconditional special ones."""
    lower = {}
    for fields in data_lines(unicode_data):
        # Ranges (<..., First>/<..., Last>) carry no case mappings, so single lines suffice.
        if fields[13]:
            lower[int(fields[0], 16)] = [int(fields[13], 16)]
    final_sigma_seen = False
    for fields in data_lines(special_casing):
        code = int(fields[0], 16)
        mapping = [int(x, 16) for x in fields[1].split()]
        condition = fields[4] if len(fields) > 4 else ""
        if not condition:
            lower[code] = mapping
        elif condition == "Final_Sigma":
            # The only condition that is not tied to a language; the library applies it in
            # code, so make sure the data still says what that code assumes.
            if (code, mapping) != (CAPITAL_SIGMA, [FINAL_SMALL_SIGMA]) or final_sigma_seen:
                sys.exit(f"{special_casing}: unexpected Final_Sigma entry {fields}")
            final_sigma_seen = True
    if not final_sigma_seen:
        sys.exit(f"{special_casing}: no Final_Sigma entry")
    return lower


def smallest_type(values):
    low, high = min(values), max(values)
    for name, lo, hi in (("std::uint8_t", 0, 0xFF), ("std::uint16_t", 0, 0xFFFF),
                         ("std::uint32_t", 0, 0xFFFFFFFF)):
        if lo <= low and high <= hi:
            return name
    sys.exit("value out of range")


def format_array(values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def build(args):
    ucd = args.unicode_dir
    white_space = read_property(os.path.join(ucd, "PropList.txt"), "White_Space")
    derived = os.path.join(ucd, "DerivedCoreProperties.txt")
    cased = read_property(derived, "Cased")
    case_ignorable = read_property(derived, "Case_Ignorable")
    lower = read_lower_mappings(os.path.join(ucd, "UnicodeData.txt"),
                                os.path.join(ucd, "SpecialCasing.txt"))

    expansions = []  # each: tuple of code points, padded later
    expansion_index = {}
    records = [(0, 0)]  # (flags, value); record 0 = nothing special, maps to itself
    record_index = {records[0]: 0}

    def record_of(cp):
        flags = 0
        if cp in white_space:
            flags |= WHITE_SPACE
        if cp in cased:
            flags |= CASED
        if cp in case_ignorable:
            flags |= CASE_IGNORABLE
        value = 0
        mapping = lower.get(cp, [cp])
        if len(mapping) == 1:
            value = mapping[0] - cp
        else:
            if len(mapping) > MAX_EXPANSION:
                sys.exit(f"lower-case of U+{cp:04X} is longer than {MAX_EXPANSION}")
            key = tuple(mapping)
            if key not in expansion_index:
                expansion_index[key] = len(expansions)
                expansions.append(key)
            flags |= LOWER_EXPANDS
            value = expansion_index[key]
        rec = (flags, value)
        if rec not in record_index:
            record_index[rec] = len(records)
            records.append(rec)
        return record_index[rec]

    blocks = []
    block_index = {}
    stage1 = []
    for start in range(0, MAX_CODE_POINT + 1, BLOCK_SIZE):
        block = tuple(record_of(cp) for cp in range(start, start + BLOCK_SIZE))
        if block not in block_index:
            block_index[block] = len(blocks)
            blocks.append(block)
        stage1.append(block_index[block])
    stage2 = [r for block in blocks for r in block]

    stage1_type = smallest_type(stage1)
    stage2_type = smallest_type(stage2)
    flat_expansions = []
    for e in expansions:
        flat_expansions.extend([len(e)] + list(e) + [0] * (MAX_EXPANSION - len(e)))

    out = []
    out.append("// Generated by gen/gen_unicode_tables.py from the Unicode Character Database.")
    out.append("// Do not edit; edit the generator instead.")
    out.append('#include "char_table.h"')
    out.append("")
    out.append("namespace text::detail {")
    out.append("namespace {")
    out.append(f"constexpr {stage1_type} kStage1[{len(stage1)}] = {{")
    out.append(format_array(stage1))
    out.append("};")
    out.append(f"constexpr {stage2_type} kStage2[{len(stage2)}] = {{")
    out.append(format_array(stage2))
    out.append("};")
    out.append(f"constexpr CharRecord kRecords[{len(records)}] = {{")
    for flags, value in records:
        out.append(f"    {{{value}, {flags}}},")
    out.append("};")
    out.append(f"constexpr char32_t kExpansions[{len(flat_expansions)}] = {{")
    out.append(format_array(flat_expansions, 8))
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append(f"static_assert(kBlockShift == {BLOCK_SHIFT});")
    out.append(f"static_assert(kMaxExpansion == {MAX_EXPANSION});")
    out.append("")
    out.append("CharRecord char_record(char32_t c) noexcept {")
    out.append(f"  if (c > 0x{MAX_CODE_POINT:X}) return kRecords[0];")
    out.append("  const std::size_t block = kStage1[c >> kBlockShift];")
    out.append("  return kRecords[kStage2[(block << kBlockShift) | (c & ((1u << kBlockShift) - 1))]];")
    out.append("}")
    out.append("")
    out.append("std::u32string_view lower_expansion(std::int32_t index) noexcept {")
    out.append(f"  const char32_t* entry = kExpansions + static_cast<std::size_t>(index) * {MAX_EXPANSION + 1};")
    out.append("  return {entry + 1, static_cast<std::size_t>(entry[0])};")
    out.append("}")
    out.append("")
    out.append("}  // namespace text::detail")
    out.append("")

    text = "\n".join(out)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    # Rewrite only on change, so that a re-run does not recompile the library.
    try:
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"unicode tables: {len(blocks)} distinct blocks of {len(stage1)}, "
          f"{len(records)} records, {len(expansions)} expansions")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--unicode-dir", required=True)
    parser.add_argument("--output", required=True)
    build(parser.parse_args())


if __name__ == "__main__":
    main()
