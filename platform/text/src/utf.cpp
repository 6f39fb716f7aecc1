/*
 * Converts between UTF-8 and UTF-16 on top of two shared readers: decode takes one UTF-8 sequence,
 * and walk_utf16 joins surrogate pairs and passes characters to a callback. Everything that reads
 * UTF-8 advances by the length decode returns, which keeps validation, conversion and length
 * counting in step. The strict and lenient conversions to UTF-8 share the walk and append_utf8,
 * and differ in how their callback treats an unpaired surrogate. No state is kept between calls.
 */
#include "text/utf.h"

namespace text {
namespace {

struct Decoded {
  char32_t code_point;
  // Bytes consumed, at least 1 even for a bad sequence, so loops that add it always advance.
  std::size_t length;
  // Needed beside code_point because U+FFFD can also be properly encoded in the input (EF BF BD).
  bool valid;
};

// Well-formed sequences per the Unicode table of UTF-8 byte sequences: the second byte's
// range depends on the lead byte, which is what excludes overlongs (E0, F0), surrogates
// (ED) and values above U+10FFFF (F4); C0, C1 and F5..FF never start a sequence.
Decoded decode(std::string_view s, std::size_t pos) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
  // tests below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t trailing = 0;
  char32_t c = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    // ED A0 80 would encode the surrogate U+D800; A0 is above 9F, so ED is rejected alone with
    // length 1.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};
  }

  std::size_t length = 1;
  // length is both the offset of the next byte and the count accepted so far. E2 82 41 fails at
  // offset 2 and returns 2, leaving 41 to be decoded as "A".
  for (; length <= trailing; ++length) {
    // Stop before the first byte that cannot continue: it belongs to what follows.
    if (pos + length >= s.size()) return {kReplacementCharacter, length, false};
    const unsigned char b = byte(pos + length);
    if (b < low || b > high) return {kReplacementCharacter, length, false};
    // For E2 82 AC, c goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
    // The narrowed range applies to the second byte alone; later bytes take the full 80..BF.
    low = 0x80;
    high = 0xBF;
  }
  return {c, length, true};
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Walks UTF-16 code points; `on_unpaired(index)` decides whether to go on (true) after an
// unpaired surrogate, which is otherwise skipped.
template <class Emit, class OnUnpaired>
void walk_utf16(std::u16string_view s, Emit emit, OnUnpaired on_unpaired) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (!is_high_surrogate(u) && !is_low_surrogate(u)) {
      emit(u);
    } else if (is_high_surrogate(u) && i + 1 < s.size() && is_low_surrogate(s[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = U+1F600.
      emit(0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (s[i + 1] - 0xDC00)));
      ++i;
    } else if (!on_unpaired(i)) {
      return;
    }
  }
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (is_surrogate(c) || c > 0x10FFFF) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char32_t decode_utf8(std::string_view utf8, std::size_t& pos) {
  // Out of range: report a bad character without moving, rather than read past the end.
  if (pos >= utf8.size()) return kReplacementCharacter;
  const Decoded d = decode(utf8, pos);
  pos += d.length;
  return d.code_point;
}

base::Result<std::string, Utf16Error> utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  bool failed = false;
  std::size_t failed_at = 0;
  walk_utf16(
      utf16, [&](char32_t c) { append_utf8(out, c); },
      [&](std::size_t index) {
        // A separate flag, because index 0 is a valid failure position.
        failed = true;
        failed_at = index;
        return false;
      });
  if (failed) return base::Err{Utf16Error{failed_at}};
  return out;
}

std::string utf16_to_utf8_lenient(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  walk_utf16(
      utf16, [&](char32_t c) { append_utf8(out, c); },
      [&](std::size_t) {
        append_utf8(out, kReplacementCharacter);
        return true;
      });
  return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  // An upper bound: no sequence yields more units than it has bytes (four bytes give two units),
  // so the string does not regrow.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = decode_utf8(utf8, pos);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    // Calls decode directly, since decode_utf8 drops the valid flag.
    const Decoded d = decode(utf8, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    // Must split at the same 0x10000 boundary as utf8_to_utf16, or the two sizes would disagree.
    units += decode_utf8(utf8, pos) < 0x10000 ? 1 : 2;
  }
  return units;
}

}  // namespace text
