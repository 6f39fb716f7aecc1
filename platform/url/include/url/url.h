#pragma once

// A parsed URL, following the WHATWG URL Standard's basic URL parser.
// The object keeps its serialisation and the offsets of each component in it, so
// getters are views into href() and cost nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace url {

struct ParseError {
  std::string message;
};

namespace detail {
struct Record;
}

class Url {
 public:
  // Parses `input` (UTF-8; invalid sequences count as U+FFFD) against an optional base.
  static base::Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }
  // "null" for URLs whose origin is opaque.
  std::string origin() const;
  std::string_view protocol() const { return slice(0, scheme_end_ + 1); }
  std::string_view scheme() const { return slice(0, scheme_end_); }
  std::string_view username() const { return slice(username_begin_, username_end_); }
  std::string_view password() const { return slice(password_begin_, password_end_); }
  // Host name plus ":port" when a port is set.
  std::string_view host() const { return slice(host_begin_, port_end_); }
  // Serialised host without port: "" when there is none, IPv6 addresses in brackets.
  std::string_view hostname() const { return slice(host_begin_, host_end_); }
  std::string_view port() const { return slice(port_begin_, port_end_); }
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::string_view pathname() const { return slice(path_begin_, path_end_); }
  // "" or "?query" ("" too when the query is present but empty).
  std::string_view search() const;
  // "" or "#fragment" ("" too when the fragment is present but empty).
  std::string_view hash() const;
  // The empty host counts as present ("file:///x" has one).
  bool has_host() const { return has_host_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const { return special_; }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  static constexpr std::size_t npos = std::string::npos;

  Url() = default;
  static Url from_record(const detail::Record& record);
  detail::Record to_record() const;
  std::string_view slice(std::size_t begin, std::size_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }

  std::string href_;
  std::size_t scheme_end_ = 0;  // index of the ':' after the scheme
  std::size_t username_begin_ = 0, username_end_ = 0;
  std::size_t password_begin_ = 0, password_end_ = 0;
  std::size_t host_begin_ = 0, host_end_ = 0;
  std::size_t port_begin_ = 0, port_end_ = 0;
  std::size_t path_begin_ = 0, path_end_ = 0;
  std::size_t query_begin_ = npos;     // index of '?', npos when the query is null
  std::size_t fragment_begin_ = npos;  // index of '#', npos when the fragment is null
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

}  // namespace url
