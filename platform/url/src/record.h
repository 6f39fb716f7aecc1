#pragma once

// The URL record the parser builds, before it is serialised into a url::Url.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace url::detail {

struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // already serialised; "" is the empty host
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::string opaque;  // the path when opaque_path
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

}  // namespace url::detail
