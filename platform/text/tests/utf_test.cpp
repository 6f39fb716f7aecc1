/*
 * Tables of hand-written bytes and code units drive the conversions between UTF-16 and UTF-8, and
 * a well-formed row also runs backwards, its expected text serving as input. The same rows hold
 * utf16_length and is_valid_utf8 to what the converters produce, so these functions must agree on
 * how many U+FFFD a bad sequence yields. decode_utf8 and append_utf8 are tested one character at a
 * time. A last pass sends every scalar value through those two, then through the converters as one
 * long string.
 */
#include "text/utf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

// ---- UTF-16 to UTF-8 --------------------------------------------------------------------

struct FromUtf16Case {
  const char* name;
  std::u16string input;
  // Counts UTF-16 code units, not characters: in pair_then_lone_high the valid pair fills units 0
  // and 1, so the error is at 2.
  std::optional<std::size_t> error_index;  // strict conversion fails here, if set
  std::string lenient;                     // also the strict result when there is no error
};

// A high surrogate pairs only with the unit right after it. In two_highs_then_low the first D83D
// is followed by another high, so it fails at index 0 and becomes U+FFFD; the second joins DE00 to
// give U+1F600, F0 9F 98 80.
const FromUtf16Case kFromUtf16[] = {
    {"empty", u"", {}, ""},
    {"ascii", u"Caisse 1", {}, "Caisse 1"},
    {"bmp", u"\u00E9\u20AC\u4E2D\uFFFF", {}, "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xEF\xBF\xBF"},
    {"bmp_edges", u"\u007F\u0080\u07FF\u0800", {}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
    {"astral",
     u"a\U0001F600b",
     {},
     "a\xF0\x9F\x98\x80"
     "b"},
    {"astral_edges", u"\U00010000\U0010FFFF", {}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"embedded_nul", u"a\0b"s, {}, "a\0b"s},
    {"high_at_start", units({0xD800, u'a'}), 0, kFffd + "a"},
    {"high_in_middle", units({u'a', 0xD83D, u'b'}), 1, "a" + kFffd + "b"},
    {"high_at_end", units({u'a', u'b', 0xD83D}), 2, "ab" + kFffd},
    {"low_at_start", units({0xDC00, u'a'}), 0, kFffd + "a"},
    {"low_in_middle", units({u'a', 0xDE00, u'b'}), 1, "a" + kFffd + "b"},
    {"low_at_end", units({u'a', 0xDFFF}), 1, "a" + kFffd},
    {"pair_reversed", units({0xDE00, 0xD83D}), 0, kFffd + kFffd},
    {"two_highs_then_low", units({0xD83D, 0xD83D, 0xDE00}), 0, kFffd + "\xF0\x9F\x98\x80"},
    {"pair_then_lone_high", units({0xD83D, 0xDE00, 0xD800}), 2, "\xF0\x9F\x98\x80" + kFffd},
    {"nul_then_lone_low", units({0, 0xDC00}), 1, "\0"s + kFffd},
};

TEST(Utf16ToUtf8, StrictAndLenient) {
  for (const FromUtf16Case& c : kFromUtf16) {
    SCOPED_TRACE(c.name);
    const auto strict = text::utf16_to_utf8(c.input);
    // Tests whether an index is set, not its value, so an error at index 0 still takes this
    // branch.
    if (c.error_index) {
      // ASSERT rather than EXPECT: error() below needs a failed result, so the test has to stop
      // here if the conversion succeeded.
      ASSERT_FALSE(strict.has_value());
      EXPECT_EQ(strict.error(), text::Utf16Error{*c.error_index});
    } else {
      ASSERT_TRUE(strict.has_value());
      EXPECT_EQ(strict.value(), c.lenient);
    }
    const std::string lenient = text::utf16_to_utf8_lenient(c.input);
    EXPECT_EQ(lenient, c.lenient);
    EXPECT_TRUE(text::is_valid_utf8(lenient));
    // Well-formed text survives the trip back; malformed text comes back with U+FFFD.
    if (!c.error_index) {
      EXPECT_EQ(text::utf8_to_utf16(lenient), c.input);
    }
  }
}

// ---- UTF-8 to UTF-16 --------------------------------------------------------------------

struct FromUtf8Case {
  const char* name;
  std::string input;
  std::u16string expected;
};

const std::u16string kR = u"\uFFFD";

// Each row spells out how many U+FFFD one bad stretch gives. E2 82 is a valid start of a
// three-byte form and becomes one; in E0 80 AF the 80 cannot follow E0, so each of the three bytes
// becomes its own. The byte that breaks a sequence is not swallowed: in truncated_before_nul the
// NUL still comes out.
const FromUtf8Case kFromUtf8[] = {
    {"empty", "", u""},
    {"ascii", "Caisse 1", u"Caisse 1"},
    {"embedded_nul", "a\0b"s, u"a\0b"s},
    {"only_nul", "\0"s, std::u16string(1, u'\0')},
    {"length_edges", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
     u"\u007F\u0080\u07FF\u0800\uFFFF"},
    {"astral", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
     u"\U00010000\U0001F600\U0010FFFF"},
    {"last_before_surrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"first_after_surrogates", "\xEE\x80\x80", u"\uE000"},
    {"text_is_fffd", "\xEF\xBF\xBD", kR},
    // Overlong forms: the lead byte alone (or the C0/C1 lead) is the maximal subpart.
    {"overlong_2", "\xC0\xAF", kR + kR},
    {"overlong_2_c1", "\xC1\xBF", kR + kR},
    {"overlong_3", "\xE0\x80\xAF", kR + kR + kR},
    {"overlong_3_max", "\xE0\x9F\xBF", kR + kR + kR},
    {"overlong_4", "\xF0\x80\x80\xAF", kR + kR + kR + kR},
    {"overlong_4_max", "\xF0\x8F\xBF\xBF", kR + kR + kR + kR},
    // Encoded surrogates, paired or not, are not UTF-8.
    {"surrogate_high", "\xED\xA0\x80", kR + kR + kR},
    {"surrogate_low", "\xED\xBF\xBF", kR + kR + kR},
    {"surrogate_pair", "\xED\xA0\xBD\xED\xB8\x80", kR + kR + kR + kR + kR + kR},
    // Beyond U+10FFFF.
    {"above_max_f4", "\xF4\x90\x80\x80", kR + kR + kR + kR},
    {"above_max_f5", "\xF5\x80\x80\x80", kR + kR + kR + kR},
    {"byte_ff",
     "a\xFF"
     "b",
     u"a" + kR + u"b"},
    {"byte_fe", "\xFE", kR},
    // Truncated sequences: the valid prefix becomes one U+FFFD.
    {"truncated_2", "\xC3", kR},
    {"truncated_3", "\xE2\x82", kR},
    {"truncated_4", "\xF0\x9F\x98", kR},
    {"truncated_then_ascii",
     "\xF0\x9F\x98"
     "a",
     kR + u"a"},
    {"truncated_then_valid", "\xE2\x82\xE2\x82\xAC", kR + u"\u20AC"},
    {"truncated_before_nul", "\xE2\x82\0"s, kR + std::u16string(1, u'\0')},
    {"stray_continuations", "\x80\xBF", kR + kR},
    // The worked example for maximal subparts in the Unicode standard.
    {"standard_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a" + kR + kR + kR + u"b" + kR + u"c" + kR + kR + u"d"},
};

TEST(Utf8ToUtf16, ReplacesMaximalSubparts) {
  for (const FromUtf8Case& c : kFromUtf8) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::utf8_to_utf16(c.input), c.expected);
    // The length is compared with the real conversion, so each replacement has to count as one
    // unit here too.
    EXPECT_EQ(text::utf16_length(c.input), c.expected.size());
    // No case mixes a literal U+FFFD with a bad sequence.
    const bool well_formed = c.expected.find(u'\uFFFD') == std::u16string::npos ||
                             c.input.find("\xEF\xBF\xBD") != std::string::npos;
    EXPECT_EQ(text::is_valid_utf8(c.input), well_formed);
    // Bad input has no way back: its original bytes are lost once they turn into U+FFFD.
    if (well_formed) {
      const auto back = text::utf16_to_utf8(c.expected);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back.value(), c.input);
    }
  }
}

TEST(Utf16Length, CountsAstralCharactersTwice) {
  std::string astral;
  // 130 characters of four bytes make 520 bytes and 260 units, a total that neither the byte count
  // nor the character count would match.
  for (int i = 0; i < 130; ++i) astral += "\xF0\x9F\x96\xA8";  // U+1F5A8 PRINTER
  EXPECT_EQ(text::utf16_length(astral), 260u);
  EXPECT_EQ(text::utf16_length(astral + "x"), 261u);
  EXPECT_EQ(text::utf16_length(std::string(260, 'x')), 260u);
  // Three bytes of UTF-8 but one UTF-16 unit; four bytes and two units.
  EXPECT_EQ(text::utf16_length("\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
}

// ---- decode_utf8 and append_utf8 --------------------------------------------------------

TEST(DecodeUtf8, StepsOverMaximalSubparts) {
  // Bytes 3 and 4, E2 82, are a cut-off three-byte form. The F0 at index 5 cannot continue it, so
  // that step ends at 5 and the next one starts on the F0.
  const std::string s = "A\xC3\xA9\xE2\x82\xF0\x9F\x98\x80\xFF";
  struct Step {
    char32_t c;
    std::size_t end;
  };
  const std::vector<Step> expected = {
      {U'A', 1}, {U'\u00E9', 3}, {U'\uFFFD', 5}, {U'\U0001F600', 9}, {U'\uFFFD', 10}};
  // Carried from step to step: decode_utf8 moves it forward itself, so one wrong step also upsets
  // those after it.
  std::size_t pos = 0;
  for (const Step& step : expected) {
    EXPECT_EQ(text::decode_utf8(s, pos), step.c);
    EXPECT_EQ(pos, step.end);
  }
  // At the end there is nothing to decode and the position stays put.
  EXPECT_EQ(text::decode_utf8(s, pos), U'\uFFFD');
  EXPECT_EQ(pos, s.size());
}

TEST(AppendUtf8, EncodesScalarValuesAndReplacesTheRest) {
  // The values sit on both sides of each change of length (7F and 80, 7FF and 800) and around the
  // surrogates, then go past 10FFFF, where U+FFFD is written instead.
  const struct {
    char32_t c;
    std::string expected;
  } cases[] = {
      {U'\0', "\0"s},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, kFffd},
      {0xDFFF, kFffd},
      {0xE000, "\xEE\x80\x80"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, kFffd},
      {0xFFFFFFFF, kFffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    // Starts non-empty to show that the bytes are added after what is already there.
    std::string out = "x";
    text::append_utf8(out, c.c);
    EXPECT_EQ(out, "x" + c.expected);
  }
}

TEST(Utf8, EveryScalarValueRoundTrips) {
  std::string all;
  std::u16string all16;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // append_utf8 writes U+FFFD for surrogates, so they would not decode back to themselves.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    text::append_utf8(one, c);
    std::size_t pos = 0;
    ASSERT_EQ(text::decode_utf8(one, pos), c);
    // One decode has to use up all the bytes that were written for the character.
    ASSERT_EQ(pos, one.size());
    all += one;
  }
  EXPECT_TRUE(text::is_valid_utf8(all));
  all16 = text::utf8_to_utf16(all);
  EXPECT_EQ(all16.size(), text::utf16_length(all));
  // The 0x10000 - 0x800 = 63488 scalar values below U+10000 take one unit each and the 0x100000
  // above take two, 2160640 in all.
  EXPECT_EQ(all16.size(), 0x10000u - 0x800u + 2 * 0x100000u);
  const auto back = text::utf16_to_utf8(all16);
  ASSERT_TRUE(back.has_value());
  // Compared with == inside EXPECT_TRUE so that a failure does not print two strings of over four
  // megabytes.
  EXPECT_TRUE(back.value() == all);
}

}  // namespace
