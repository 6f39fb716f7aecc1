#pragma once

// The few UTF-8 routines the parser needs. Decoding follows the WHATWG decoder:
// every maximal invalid subsequence becomes one U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace url::detail::utf8 {

bool is_ascii(std::string_view s);
// Copy of `s` with invalid sequences replaced, so the rest of the parser sees scalar values.
std::string scrub(std::string_view s);
std::u32string decode(std::string_view s);
void append(std::string& out, char32_t cp);
std::string encode(std::u32string_view s);

}  // namespace url::detail::utf8
