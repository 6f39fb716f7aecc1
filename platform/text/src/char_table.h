#pragma once

// Per-code-point character data, looked up in tables that the build generates from the
// Unicode Character Database (gen/gen_unicode_tables.py). Private to the text library.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text::detail {

inline constexpr unsigned kBlockShift = 7;
inline constexpr std::size_t kMaxExpansion = 3;

enum CharFlag : std::uint8_t {
  kWhiteSpace = 1,
  kCased = 2,
  kCaseIgnorable = 4,
  // The lower-case form is several code points; `value` indexes lower_expansion().
  kLowerExpands = 8,
};

struct CharRecord {
  // Without kLowerExpands: lower-case form minus the code point (usually 0).
  std::int32_t value;
  std::uint8_t flags;

  bool has(CharFlag flag) const noexcept { return (flags & flag) != 0; }
};

// Any char32_t is accepted; values above U+10FFFF have no properties and map to themselves.
CharRecord char_record(char32_t c) noexcept;

std::u32string_view lower_expansion(std::int32_t index) noexcept;

}  // namespace text::detail
