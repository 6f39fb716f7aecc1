/*
 * Encodes URL bytes as "%XX" escapes and decodes them back. Both appending functions rest on one
 * membership test, which takes the sets from narrow to wide and returns as soon as the requested
 * one is settled.
 */
#include "percent_encode.h"

#include "chars.h"

namespace url::detail {

bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::kC0Control) return false;
  // The fragment set is not a subset of the query set (it has '`' and lacks '#').
  if (set == EncodeSet::kFragment) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  }
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
  if (set == EncodeSet::kQuery) return false;
  // The apostrophe is in this set alone; the path and wider sets below leave it as it is.
  if (set == EncodeSet::kSpecialQuery) return c == '\'';
  if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::kPath) return false;
  if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']') ||
      c == '|') {
    return true;
  }
  if (set == EncodeSet::kUserinfo) return false;
  // '$' to '&' takes in '%', so only this widest set escapes the percent sign: "%41" becomes
  // "%2541", while the other sets keep existing escapes intact.
  return (c >= '$' && c <= '&') || c == '+' || c == ',';
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

void append_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  for (char c : bytes) append_encoded(out, static_cast<unsigned char>(c), set);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A '%' without two hex digits after it is kept literally, so malformed input never fails.
    if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      // Skipping both digits means decoded output is not scanned again: "%2541" gives "%41", not
      // "A".
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace url::detail
