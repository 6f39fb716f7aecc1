#include "url/url.h"

#include <utility>

#include "parser.h"
#include "record.h"

namespace url {

base::Result<Url, ParseError> Url::parse(std::string_view input, const Url* base) {
  std::optional<detail::Record> base_record;
  if (base != nullptr) base_record = base->to_record();
  auto record = detail::parse_record(input, base_record ? &*base_record : nullptr);
  if (!record) return base::Err{std::move(record).error()};
  return from_record(*record);
}

Url Url::from_record(const detail::Record& r) {
  Url url;
  std::string& out = url.href_;
  out = r.scheme;
  url.scheme_end_ = out.size();
  out.push_back(':');
  url.special_ = detail::is_special_scheme(r.scheme);
  url.opaque_path_ = r.opaque_path;
  url.port_ = r.port;
  url.has_host_ = r.host.has_value();
  if (r.host) {
    out += "//";
    url.username_begin_ = out.size();
    out += r.username;
    url.username_end_ = url.password_begin_ = url.password_end_ = out.size();
    if (!r.password.empty()) {
      out.push_back(':');
      url.password_begin_ = out.size();
      out += r.password;
      url.password_end_ = out.size();
    }
    if (!r.username.empty() || !r.password.empty()) out.push_back('@');
    url.host_begin_ = out.size();
    out += *r.host;
    url.host_end_ = url.port_begin_ = url.port_end_ = out.size();
    if (r.port) {
      out.push_back(':');
      url.port_begin_ = out.size();
      out += std::to_string(*r.port);
      url.port_end_ = out.size();
    }
  } else {
    const std::size_t at = out.size();
    url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ = at;
    url.host_begin_ = url.host_end_ = url.port_begin_ = url.port_end_ = at;
    // Without this a path starting with an empty segment would read back as a host.
    if (!r.opaque_path && r.path.size() > 1 && r.path[0].empty()) out += "/.";
  }
  url.path_begin_ = out.size();
  if (r.opaque_path) {
    out += r.opaque;
  } else {
    for (const std::string& segment : r.path) {
      out.push_back('/');
      out += segment;
    }
  }
  url.path_end_ = out.size();
  if (r.query) {
    url.query_begin_ = out.size();
    out.push_back('?');
    out += *r.query;
  }
  if (r.fragment) {
    url.fragment_begin_ = out.size();
    out.push_back('#');
    out += *r.fragment;
  }
  return url;
}

detail::Record Url::to_record() const {
  detail::Record r;
  r.scheme = std::string(scheme());
  r.username = std::string(username());
  r.password = std::string(password());
  if (has_host_) r.host = std::string(hostname());
  r.port = port_;
  r.opaque_path = opaque_path_;
  const std::string_view path = pathname();
  if (opaque_path_) {
    r.opaque = std::string(path);
  } else if (!path.empty()) {
    // A list path serialises as "/" + segments joined by "/", so this split is exact.
    std::string_view rest = path.substr(1);
    while (true) {
      const auto slash = rest.find('/');
      r.path.emplace_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  if (query_begin_ != npos) {
    const std::size_t end = fragment_begin_ != npos ? fragment_begin_ : href_.size();
    r.query = href_.substr(query_begin_ + 1, end - query_begin_ - 1);
  }
  if (fragment_begin_ != npos) r.fragment = href_.substr(fragment_begin_ + 1);
  return r;
}

std::string_view Url::search() const {
  if (query_begin_ == npos) return {};
  const std::size_t end = fragment_begin_ != npos ? fragment_begin_ : href_.size();
  if (end - query_begin_ <= 1) return {};
  return slice(query_begin_, end);
}

std::string_view Url::hash() const {
  if (fragment_begin_ == npos || href_.size() - fragment_begin_ <= 1) return {};
  return slice(fragment_begin_, href_.size());
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    // A blob URL's origin is that of the URL it wraps, when that is an http(s) one.
    auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(s);
    out += "://";
    out += host();
    return out;
  }
  return "null";
}

}  // namespace url
