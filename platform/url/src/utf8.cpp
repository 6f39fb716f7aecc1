#include "utf8.h"

#include "text/utf.h"

namespace url::detail::utf8 {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// text::decode_utf8 replaces each maximal invalid subpart with one U+FFFD, which is
// exactly the WHATWG decoder's behaviour.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out.push_back(text::decode_utf8(s, pos));
  return out;
}

void append(std::string& out, char32_t cp) { text::append_utf8(out, cp); }

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) append(out, cp);
  return out;
}

std::string scrub(std::string_view s) {
  if (is_ascii(s)) return std::string(s);
  return encode(decode(s));
}

}  // namespace url::detail::utf8
