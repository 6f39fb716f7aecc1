// Checks the generated tables against ICU, an independent implementation built on the same
// Unicode version (15.0), over every code point.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "text/lower_case.h"
#include "text/white_space.h"

namespace {

constexpr char32_t kMax = 0x10FFFF;
constexpr std::size_t kReported = 20;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void append(std::u16string& s, char32_t c) {
  if (c < 0x10000) {
    s.push_back(static_cast<char16_t>(c));
  } else {
    s.push_back(static_cast<char16_t>(U16_LEAD(c)));
    s.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  }
}

std::u16string u16(std::initializer_list<char32_t> cps) {
  std::u16string s;
  for (char32_t c : cps) append(s, c);
  return s;
}

// ICU does the UTF-8 conversions too, so that our own converter is not checked against
// itself.
std::string icu_utf8(const std::u16string& s) {
  std::string out(s.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length,
              reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::u16string icu_lower(const std::u16string& s) {
  std::u16string out(s.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(
      reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
      reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "", &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string hex(const std::string& s) {
  std::ostringstream out;
  out << std::hex;
  for (unsigned char b : s) out << static_cast<unsigned>(b) << ' ';
  return out.str();
}

class Mismatches {
 public:
  // True when both agree.
  bool compare(const std::u16string& input) {
    const std::string ours = text::to_lower(icu_utf8(input));
    const std::string theirs = icu_utf8(icu_lower(input));
    if (ours != theirs) {
      ++count_;
      if (report_.size() < kReported) {
        report_.push_back("input " + hex(icu_utf8(input)) + ": ours " + hex(ours) + ", ICU " +
                          hex(theirs));
      }
    }
    ++compared_;
    return ours == theirs;
  }
  std::size_t compared() const { return compared_; }

  friend std::ostream& operator<<(std::ostream& out, const Mismatches& m) {
    out << m.count_ << " of " << m.compared_ << " differ\n";
    for (const std::string& line : m.report_) out << "  " << line << '\n';
    return out;
  }
  bool none() const { return count_ == 0; }

 private:
  std::size_t count_ = 0;
  std::size_t compared_ = 0;
  std::vector<std::string> report_;
};

TEST(IcuConformance, LowerCaseOfEveryCodePoint) {
  Mismatches m;
  for (char32_t c = 0; c <= kMax; ++c) {
    if (!is_surrogate(c)) m.compare(u16({c}));
  }
  EXPECT_TRUE(m.none()) << m;
  EXPECT_EQ(m.compared(), kMax + 1 - 0x800);
}

TEST(IcuConformance, WhiteSpaceOfEveryCodePoint) {
  std::vector<char32_t> differ;
  for (char32_t c = 0; c <= kMax; ++c) {
    if (text::is_white_space(c) !=
        static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE))) {
      differ.push_back(c);
    }
  }
  EXPECT_TRUE(differ.empty()) << differ.size() << " differ, first U+" << std::hex
                              << static_cast<unsigned>(differ.front());
}

constexpr char32_t kSigma = 0x03A3;
constexpr char32_t kAlpha = 0x0391;
constexpr char32_t kBeta = 0x0392;
constexpr char32_t kSpace = U' ';

// Each code point X next to a sigma, in the four positions that show whether the final-sigma
// rule reads X as cased, case-ignorable or neither: XΣ, ΑXΣ, ΑΣX, ΑΣXΒ.
//
// ICU 72 and the Unicode standard read a character that is both cased and case-ignorable
// (U+0345, modifier letters such as U+02B0, ...) differently: the standard's context is "a
// cased letter, then zero or more case-ignorable characters", so such a character is the
// cased letter; ICU skips it as case-ignorable. For those characters only ΑXΣ and ΑΣXΒ
// are compared, where both readings give the same answer; lower_case_test holds the others.
//
// A space is neither cased nor case-ignorable, so it walls each short text off from its
// neighbours, and the texts of many code points can be lower-cased in one call.
void append_sigma_contexts(std::u16string& out, char32_t c, std::size_t& cased_and_ignorable) {
  const auto x = static_cast<UChar32>(c);
  for (char32_t t : {kAlpha, c, kSigma, kSpace, kAlpha, kSigma, c, kBeta, kSpace}) append(out, t);
  if (u_hasBinaryProperty(x, UCHAR_CASED) && u_hasBinaryProperty(x, UCHAR_CASE_IGNORABLE)) {
    ++cased_and_ignorable;
    return;
  }
  for (char32_t t : {c, kSigma, kSpace, kAlpha, kSigma, c, kSpace}) append(out, t);
}

TEST(IcuConformance, FinalSigmaNextToEveryCodePoint) {
  ASSERT_FALSE(u_hasBinaryProperty(kSpace, UCHAR_CASED));
  ASSERT_FALSE(u_hasBinaryProperty(kSpace, UCHAR_CASE_IGNORABLE));
  constexpr char32_t kBatch = 256;
  Mismatches batches;
  Mismatches singles;  // the code points of differing batches, one by one, for the report
  std::size_t both = 0;
  std::size_t unused = 0;
  std::u16string batch;
  for (char32_t first = 0; first <= kMax; first += kBatch) {
    const char32_t last = std::min<char32_t>(first + kBatch - 1, kMax);
    batch.clear();
    for (char32_t c = first; c <= last; ++c) {
      if (!is_surrogate(c)) append_sigma_contexts(batch, c, both);
    }
    if (batch.empty() || batches.compare(batch)) continue;
    for (char32_t c = first; c <= last; ++c) {
      std::u16string single;
      if (!is_surrogate(c)) append_sigma_contexts(single, c, unused);
      if (!single.empty()) singles.compare(single);
    }
  }
  EXPECT_TRUE(batches.none()) << singles;
  // Unicode 15.0 has 267 such characters; a large change would mean a different reading.
  EXPECT_EQ(both, 267u);
}

// Short texts over a small alphabet: cased letters, case-ignorables of several kinds,
// separators, and sigma itself, in every order up to five characters long.
TEST(IcuConformance, FinalSigmaInShortTexts) {
  const char32_t alphabet[] = {
      kSigma, kAlpha, U'a', U'\'', U'.', U'\u0301', U'\u00AD', U' ', U',', U'1', 0x10400,
  };
  constexpr std::size_t n = std::size(alphabet);
  Mismatches m;
  std::size_t with_sigma = 0;
  for (std::size_t length = 1; length <= 5; ++length) {
    std::vector<std::size_t> digits(length, 0);
    for (;;) {
      std::u16string s;
      bool has_sigma = false;
      for (std::size_t d : digits) {
        append(s, alphabet[d]);
        has_sigma = has_sigma || alphabet[d] == kSigma;
      }
      if (has_sigma) {
        m.compare(s);
        ++with_sigma;
      }
      std::size_t i = 0;
      while (i < length && ++digits[i] == n) digits[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_TRUE(m.none()) << m;
  EXPECT_EQ(with_sigma, m.compared());
  EXPECT_GT(with_sigma, 1000u);
}

}  // namespace
