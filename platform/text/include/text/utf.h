#pragma once

// Conversions between UTF-8 (the encoding of all text inside the program) and UTF-16 (the
// encoding of text crossing the Windows API), and checks on UTF-8.
//
// Ill-formed UTF-8 is decoded with the maximal-subpart rule: the longest prefix of a valid
// sequence that was seen (or a single stray byte) becomes one U+FFFD. Every function here
// agrees on that, so utf16_length(s) == utf8_to_utf16(s).size() for any bytes s.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct Utf16Error {
  // Code-unit index of the first unpaired surrogate.
  std::size_t index;

  friend bool operator==(const Utf16Error&, const Utf16Error&) = default;
};

// Fails on the first unpaired surrogate, for callers that must reject malformed names
// rather than alter them.
base::Result<std::string, Utf16Error> utf16_to_utf8(std::u16string_view utf16);

// Each unpaired surrogate becomes U+FFFD; the result is always valid UTF-8.
std::string utf16_to_utf8_lenient(std::u16string_view utf16);

// Ill-formed sequences become U+FFFD; NUL characters are kept.
std::u16string utf8_to_utf16(std::string_view utf8);

// Strict: no overlong forms, no surrogate code points, nothing above U+10FFFF, no truncation.
bool is_valid_utf8(std::string_view utf8);

// Number of UTF-16 code units utf8_to_utf16(utf8) would produce: characters outside the
// Basic Multilingual Plane count 2, each U+FFFD substituted for a bad sequence counts 1.
std::size_t utf16_length(std::string_view utf8);

// Decodes the code point starting at `pos` (which must be < utf8.size()) and moves `pos`
// past it. A bad sequence yields U+FFFD and moves `pos` past its maximal subpart, so a loop
// `while (pos < s.size()) decode_utf8(s, pos);` always ends.
char32_t decode_utf8(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF appends U+FFFD, so
// the output stays valid.
void append_utf8(std::string& out, char32_t c);

}  // namespace text
