// The runtime's state beyond one navigation (see browser_session.h).

#include "browser_session.h"

namespace webview2_standin {

BrowserSession::BrowserSession(const Scenario& scenario)
    : decisions_(scenario.proceed_decisions.begin(), scenario.proceed_decisions.end()) {}

std::optional<std::int32_t> BrowserSession::saved_permission(const std::string& origin,
                                                             std::int32_t kind) const {
  const auto found = permissions_.find({origin, kind});
  if (found == permissions_.end()) return std::nullopt;
  return found->second;
}

void BrowserSession::save_permission(const std::string& origin, std::int32_t kind,
                                     std::int32_t state) {
  // Replaces an earlier state for the same origin and kind, so the latest one is found.
  permissions_[{origin, kind}] = state;
}

namespace {

// Where the host starts and ends in "scheme://host[:port]/...".
std::pair<std::size_t, std::size_t> host_span(const std::string& address) {
  const std::size_t scheme_end = address.find("://");
  // {0, 0} stands for "no scheme": host_of then cuts out an empty string, and origin_of recognises
  // it by start, which is at least 3 once a scheme is found.
  if (scheme_end == std::string::npos) return {0, 0};
  const std::size_t start = scheme_end + 3;
  const std::size_t end = address.find_first_of(":/?#", start);
  return {start, end == std::string::npos ? address.size() : end};
}

}  // namespace

std::string host_of(const std::string& address) {
  const auto [start, end] = host_span(address);
  return address.substr(start, end - start);
}

std::string origin_of(const std::string& address) {
  const auto [start, end] = host_span(address);
  if (start == 0) return {};
  const std::size_t port_end = address.find_first_of("/?#", end);
  return address.substr(0, port_end == std::string::npos ? address.size() : port_end);
}

}  // namespace webview2_standin
