#include "url_pattern/canonicalize.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/concat.h"
#include "url_pattern/chars.h"

namespace shell::url_pattern_detail {
namespace {

using base::concat;

enum class EncodeSet { kC0Control, kFragment, kQuery, kPath, kUserinfo };

bool needs_percent_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != chars.npos; };
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return in(" \"<>`");
    case EncodeSet::kQuery:
      return in(" \"#<>");
    case EncodeSet::kPath:
      return in(" \"#<>?^`{}");
    case EncodeSet::kUserinfo:
      return in(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_percent_encoding(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

Encoded canonicalize_protocol(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const bool ok =
        is_ascii_alpha(c) || (i > 0 && (is_ascii_digit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return base::Err{concat({"\"", value, "\" is not a valid scheme"})};
    out += ascii_lower(static_cast<char>(c));
  }
  return out;
}

Encoded canonicalize_hostname(std::string_view value) {
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  std::string out;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      return base::Err{std::string("write host names in their ASCII (\"xn--\") form")};
    }
    if (c < 0x20 || c == 0x7F || kForbidden.find(ch) != kForbidden.npos) {
      return base::Err{concat({"\"", value, "\" is not valid in a host name"})};
    }
    out += ascii_lower(ch);
  }
  return out;
}

Encoded canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char ch : value) {
    const char lower = ascii_lower(ch);
    const bool hex =
        is_ascii_digit(static_cast<unsigned char>(lower)) || (lower >= 'a' && lower <= 'f');
    if (!hex && lower != '[' && lower != ']' && lower != ':') {
      return base::Err{concat({"\"", value, "\" is not valid in an IPv6 address"})};
    }
    out += lower;
  }
  return out;
}

Encoded canonicalize_port(std::string_view value) {
  if (value.empty()) return std::string();
  std::uint32_t port = 0;
  for (char ch : value) {
    if (!is_ascii_digit(static_cast<unsigned char>(ch))) {
      return base::Err{concat({"\"", value, "\" is not a port number"})};
    }
    port = port * 10 + static_cast<std::uint32_t>(ch - '0');
    if (port > 65535) return base::Err{concat({"port ", value, " is above 65535"})};
  }
  return std::to_string(port);
}

Encoded canonicalize_pathname(std::string_view value) {
  // Special-scheme URL paths never hold a backslash: the URL parser reads it as "/".
  std::string slashed(value);
  for (char& ch : slashed) {
    if (ch == '\\') ch = '/';
  }
  return percent_encode(slashed, EncodeSet::kPath);
}

}  // namespace

Encoded encode(PatternComponent::Encoding encoding, std::string_view value) {
  using E = PatternComponent::Encoding;
  switch (encoding) {
    case E::kProtocol:
      return canonicalize_protocol(value);
    case E::kUsername:
    case E::kPassword:
      return percent_encode(value, EncodeSet::kUserinfo);
    case E::kHostname:
      return canonicalize_hostname(value);
    case E::kIpv6Hostname:
      return canonicalize_ipv6_hostname(value);
    case E::kPort:
      return canonicalize_port(value);
    case E::kPathname:
      return canonicalize_pathname(value);
    case E::kOpaquePathname:
      return percent_encode(value, EncodeSet::kC0Control);
    case E::kSearch:
      return percent_encode(value, EncodeSet::kQuery);
    case E::kHash:
      return percent_encode(value, EncodeSet::kFragment);
  }
  return base::Err{std::string("unknown component")};
}

}  // namespace shell::url_pattern_detail
