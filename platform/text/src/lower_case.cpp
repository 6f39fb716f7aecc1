#include "text/lower_case.h"

#include <algorithm>

#include "char_table.h"
#include "text/utf.h"

namespace text {
namespace {

constexpr char32_t kCapitalSigma = U'\u03A3';
constexpr char32_t kSmallSigma = U'\u03C3';
constexpr char32_t kFinalSmallSigma = U'\u03C2';

// The context scans of the Final_Sigma condition: skip case-ignorable characters and
// report whether a cased one comes first. A character that is both cased and
// case-ignorable (modifier letters such as U+02B0) ends the scan as cased, which is what
// "a cased letter, then zero or more case-ignorable characters" says.
template <class It>
bool cased_before_break(It first, It last) {
  for (; first != last; ++first) {
    const detail::CharRecord r = detail::char_record(*first);
    if (r.has(detail::kCased)) return true;
    if (!r.has(detail::kCaseIgnorable)) return false;
  }
  return false;
}

bool is_final_sigma(const std::u32string& text, std::size_t i) {
  return cased_before_break(text.rbegin() + static_cast<std::ptrdiff_t>(text.size() - i),
                            text.rend()) &&
         !cased_before_break(text.begin() + static_cast<std::ptrdiff_t>(i + 1), text.end());
}

std::string ascii_lower(std::string_view ascii) {
  std::string out(ascii);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  // Printer names are mostly ASCII, and sorting lower-cases them on every comparison.
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    return ascii_lower(utf8);
  }

  // The sigma rule looks both ways, so decode the whole text first.
  std::u32string decoded;
  decoded.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) decoded.push_back(decode_utf8(utf8, pos));

  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char32_t c = decoded[i];
    if (c == kCapitalSigma) {
      append_utf8(out, is_final_sigma(decoded, i) ? kFinalSmallSigma : kSmallSigma);
      continue;
    }
    const detail::CharRecord r = detail::char_record(c);
    if (r.has(detail::kLowerExpands)) {
      for (char32_t e : detail::lower_expansion(r.value)) append_utf8(out, e);
    } else {
      append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + r.value));
    }
  }
  return out;
}

}  // namespace text
