#pragma once

// ASCII classification for the tokenizer and for canonicalisation, without the locale
// dependence of <cctype>.

namespace shell::url_pattern_detail {

inline bool is_ascii_alpha(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace shell::url_pattern_detail
