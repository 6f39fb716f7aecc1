#pragma once

// JSON's lexical pieces as the argument scanner reads them: white space, strings (checked,
// then decoded on demand) and numbers (checked against the grammar, never converted).

#include <optional>
#include <string>
#include <string_view>

namespace shell::arguments_detail {

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline const char* skip_ws(const char* p, const char* end) {
  while (p != end && is_ws(*p)) ++p;
  return p;
}

// Where a scan stopped: past the token, or at the fault with its description.
struct Scan {
  const char* at;
  const char* error = nullptr;
};

// p is at the opening quote.
Scan scan_string(const char* p, const char* end);

// The text of a validated string body (between the quotes) with its escapes decoded, or
// nothing when it holds a surrogate escape that has no partner.
std::optional<std::string> decode_string(std::string_view raw);

// p is at '-' or a digit.
Scan scan_number(const char* p, const char* end);

}  // namespace shell::arguments_detail
