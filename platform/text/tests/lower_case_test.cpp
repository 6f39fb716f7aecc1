#include "text/lower_case.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf.h"

namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::string lowered = text::to_lower(c.input);
  EXPECT_EQ(lowered, c.expected);
  EXPECT_TRUE(text::is_valid_utf8(lowered));
}

const Case kMappings[] = {
    {"empty", "", ""},
    {"ascii", "Caisse 12 - ZONE_B@Hall", "caisse 12 - zone_b@hall"},
    {"ascii_with_nul", "A\0B"s, "a\0b"s},
    {"latin1", "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C\xC3\x9D\xC3\x9E",
     "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC\xC3\xBD\xC3\xBE"},
    {"latin1_mixed_with_ascii",
     "\xC3\x89"
     "COLE",
     "\xC3\xA9"
     "cole"},
    {"already_lower", "\xC3\x9F\xC3\xBF", "\xC3\x9F\xC3\xBF"},  // ß and ÿ stay
    {"y_diaeresis", "\xC5\xB8", "\xC3\xBF"},                    // Ÿ U+0178 -> ÿ U+00FF
    {"multiplication_sign", "\xC3\x97", "\xC3\x97"},            // uncased, between letters
    // U+0130 has no single-character lower case: "i" + U+0307 COMBINING DOT ABOVE.
    {"capital_i_dot", "\xC4\xB0", "i\xCC\x87"},
    {"capital_i_dot_in_word", "\xC4\xB0STANBUL", "i\xCC\x87stanbul"},
    {"capital_i_is_not_turkish", "I", "i"},
    {"capital_sharp_s", "\xE1\xBA\x9E", "\xC3\x9F"},  // ẞ U+1E9E -> ß
    {"titlecase_dz", "\xC7\x85", "\xC7\x86"},         // ǅ -> ǆ
    {"kelvin_sign", "\xE2\x84\xAA", "k"},
    {"ohm_sign", "\xE2\x84\xA6", "\xCF\x89"},
    {"angstrom_sign", "\xE2\x84\xAB", "\xC3\xA5"},
    {"cyrillic", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9D\xD0\xA2\xD0\x95\xD0\xA0",
     "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80"},  // ПРИНТЕР
    {"armenian", "\xD4\xB1", "\xD5\xA1"},
    {"georgian_mtavruli", "\xE1\xB2\x90", "\xE1\x83\x90"},  // U+1C90 -> U+10D0
    // Cherokee capitals lower-case to letters far away, in two separate blocks.
    {"cherokee", "\xE1\x8E\xA0\xE1\x8F\xB0", "\xEA\xAD\xB0\xE1\x8F\xB8"},  // U+13A0, U+13F0
    {"cherokee_small_stays", "\xEA\xAD\xB0", "\xEA\xAD\xB0"},
    {"deseret", "\xF0\x90\x90\x80\xF0\x90\x90\xA7",
     "\xF0\x90\x90\xA8\xF0\x90\x91\x8F"},               // U+10400, U+10427 -> U+10428, U+1044F
    {"adlam", "\xF0\x9E\xA4\x80", "\xF0\x9E\xA4\xA2"},  // U+1E900 -> U+1E922
    {"fullwidth", "\xEF\xBC\xA1", "\xEF\xBD\x81"},      // Ａ -> ａ
    {"cjk_unchanged", "\xE4\xB8\xAD\xF0\xA0\x80\x80", "\xE4\xB8\xAD\xF0\xA0\x80\x80"},
    {"emoji_unchanged", "\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},
    // Ill-formed input: each maximal subpart becomes U+FFFD.
    {"bad_byte",
     "A\xFF"
     "B",
     "a\xEF\xBF\xBD"
     "b"},
    {"truncated", "\xC3\x89\xE2\x82", "\xC3\xA9\xEF\xBF\xBD"},
    {"encoded_surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(ToLower, FullMapping) {
  for (const Case& c : kMappings) check(c);
}

// Σ U+03A3; σ U+03C3; ς U+03C2 (final).
#define SIGMA "\xCE\xA3"
#define SMALL "\xCF\x83"
#define FINAL "\xCF\x82"

const Case kSigma[] = {
    {"word", "\xCE\x9F\xCE\x94\xCE\x9F" SIGMA, "\xCE\xBF\xCE\xB4\xCE\xBF" FINAL},  // ΟΔΟΣ
    {"two_words", "\xCE\x9F\xCE\x94\xCE\x9F" SIGMA " \xCE\x9F\xCE\x94\xCE\x9F" SIGMA,
     "\xCE\xBF\xCE\xB4\xCE\xBF" FINAL " \xCE\xBF\xCE\xB4\xCE\xBF" FINAL},
    {"alone", SIGMA, SMALL},
    {"alone_between_spaces", " " SIGMA " ", " " SMALL " "},
    {"word_start", SIGMA "\xCE\x91", SMALL "\xCE\xB1"},                      // ΣΑ
    {"mid_word", "\xCE\x91" SIGMA "\xCE\x91", "\xCE\xB1" SMALL "\xCE\xB1"},  // ΑΣΑ
    {"followed_by_latin_letter", "A" SIGMA "b", "a" SMALL "b"},
    {"after_latin_letter", "A" SIGMA, "a" FINAL},
    {"double", "\xCE\x91" SIGMA SIGMA, "\xCE\xB1" SMALL FINAL},
    {"before_full_stop", "\xCE\x91" SIGMA ".", "\xCE\xB1" FINAL "."},
    {"before_space_then_letter", "\xCE\x91" SIGMA " B", "\xCE\xB1" FINAL " b"},
    // A full stop is case-ignorable (it can sit inside a word), a comma is not.
    {"full_stop_then_letter", "\xCE\x91" SIGMA ".B", "\xCE\xB1" SMALL ".b"},
    {"before_comma_then_letter", "\xCE\x91" SIGMA ",B", "\xCE\xB1" FINAL ",b"},
    // The apostrophe and combining marks are case-ignorable: they are looked through.
    {"after_apostrophe", "\xCE\x91'" SIGMA, "\xCE\xB1'" FINAL},
    {"before_apostrophe", "\xCE\x91" SIGMA "'", "\xCE\xB1" FINAL "'"},
    {"apostrophe_then_letter", "\xCE\x91" SIGMA "'B", "\xCE\xB1" SMALL "'b"},
    {"after_combining_acute", "\xCE\x91\xCC\x81" SIGMA, "\xCE\xB1\xCC\x81" FINAL},
    {"before_combining_acute", "\xCE\x91" SIGMA "\xCC\x81", "\xCE\xB1" FINAL "\xCC\x81"},
    {"ignorables_both_sides", "A'\xCC\x81" SIGMA "\xCC\x81'", "a'\xCC\x81" FINAL "\xCC\x81'"},
    {"only_ignorables_before", "'" SIGMA, "'" SMALL},
    {"after_digit", "1" SIGMA, "1" SMALL},
    {"after_uncased_letter", "\xE4\xB8\xAD" SIGMA, "\xE4\xB8\xAD" SMALL},  // 中Σ
    {"after_bad_byte", "A\xFF" SIGMA, "a\xEF\xBF\xBD" SMALL},
    {"before_bad_byte",
     "A" SIGMA "\xFF"
     "B",
     "a" FINAL "\xEF\xBF\xBD"
     "b"},
    {"after_astral_capital", "\xF0\x90\x90\x80" SIGMA, "\xF0\x90\x90\xA8" FINAL},
    // A character both cased and case-ignorable (U+02B0 MODIFIER LETTER SMALL H) counts as
    // the cased letter the rule asks for, on either side. ICU 72 treats it as ignorable
    // and disagrees on these two.
    {"after_cased_ignorable", "\xCA\xB0" SIGMA, "\xCA\xB0" FINAL},
    {"before_cased_ignorable", "A" SIGMA "\xCA\xB0", "a" SMALL "\xCA\xB0"},
    // Where the two readings agree.
    {"cased_ignorable_between", "A\xCA\xB0" SIGMA, "a\xCA\xB0" FINAL},
    {"cased_ignorable_then_letter",
     "A" SIGMA "\xCA\xB0"
     "B",
     "a" SMALL "\xCA\xB0"
     "b"},
};

TEST(ToLower, FinalSigma) {
  for (const Case& c : kSigma) check(c);
}

TEST(ToLower, SigmasSeparatedByIgnorableRuns) {
  // Every sigma sees a cased sigma (or the first letter) through the apostrophes before it
  // and, except the last, another sigma through those after it.
  std::string input = "A";
  std::string expected = "a";
  for (int i = 0; i < 2000; ++i) {
    input += SIGMA + std::string(500, '\'');
    expected += std::string(i + 1 < 2000 ? SMALL : FINAL) + std::string(500, '\'');
  }
  EXPECT_EQ(text::to_lower(input), expected);
}

}  // namespace
