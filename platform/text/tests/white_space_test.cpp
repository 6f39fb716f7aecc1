#include "text/white_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The 25 White_Space characters of Unicode 15.0, listed by hand.
const std::vector<char32_t> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

TEST(IsWhiteSpace, ExactlyTheListedCharacters) {
  std::vector<char32_t> found;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (text::is_white_space(c)) found.push_back(c);
  }
  EXPECT_EQ(found, kWhiteSpace);
}

TEST(IsWhiteSpace, NearMissesAreNot) {
  // Invisible or space-like, yet not White_Space: a name made of these still shows as
  // "something" to the property, and the blank check must agree with that.
  const char32_t near_misses[] = {
      0x0000,  // NUL
      0x001C,   0x001D,
      0x001E,   0x001F,      // information separators (some libraries call them space)
      0x00AD,                // soft hyphen
      0x180E,                // Mongolian vowel separator (White_Space until 6.3)
      0x200B,                // zero width space
      0x200C,   0x200D,      // zero width (non-)joiner
      0x2060,                // word joiner
      0x3164,                // Hangul filler
      0xFEFF,                // zero width no-break space / BOM
      0x110000, 0xFFFFFFFF,  // not code points at all
  };
  for (char32_t c : near_misses) {
    EXPECT_FALSE(text::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(IsBlank, EmptyOrOnlyWhiteSpace) {
  const struct {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" ", true},
      {" \t\r\n\v\f", true},
      {"\xC2\xA0", true},                  // U+00A0 no-break space
      {"\xE3\x80\x80\xE2\x80\xAF", true},  // U+3000, U+202F
      {"\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", true},
      {"\xE1\x9A\x80\xE2\x81\x9F", true},  // U+1680, U+205F
      {"a", false},
      {"  a  ", false},
      {" \xE2\x80\x8B ", false},  // U+200B zero width space
      {"\xEF\xBB\xBF", false},    // U+FEFF
      {"\0"s, false},
      {" \0 "s, false},
      {"\xC2", false},       // truncated no-break space: becomes U+FFFD
      {"\xA0", false},       // Latin-1 no-break space byte, not UTF-8
      {" \xE3\x80", false},  // truncated U+3000
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::is_blank(c.text), c.blank) << '"' << c.text << '"';
  }
}

}  // namespace
