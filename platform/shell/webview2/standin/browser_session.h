#pragma once

// What the runtime keeps beyond one navigation, and beyond one web view: the decisions to go
// past a refused certificate, which the browser process holds for its whole life, and the
// permission states the profile keeps on disk, which outlive it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "scenario.h"

namespace webview2_standin {

class BrowserSession {
 public:
  // The first browser process holds the decisions the scenario names.
  explicit BrowserSession(const Scenario& scenario);

  // Whether a decision to go past a refused certificate of `host` is held.
  bool proceeds(const std::string& host) const { return decisions_.contains(host); }
  void hold_decision(const std::string& host) { decisions_.insert(host); }
  // ClearServerCertificateErrorActions: "Clears all cached decisions to proceed with TLS
  // certificate errors" (ICoreWebView2_14).
  void clear_decisions() { decisions_.clear(); }
  // The decisions go with the browser process; the profile stays.
  void browser_process_exited() { decisions_.clear(); }

  // The state the profile keeps for `origin` and `kind`, if any.
  std::optional<std::int32_t> saved_permission(const std::string& origin, std::int32_t kind) const;
  void save_permission(const std::string& origin, std::int32_t kind, std::int32_t state);
  std::size_t saved_permissions() const { return permissions_.size(); }

 private:
  std::set<std::string> decisions_;
  std::map<std::pair<std::string, std::int32_t>, std::int32_t> permissions_;
};

// The host of an http(s) address, as a decision names it: "lumivarden.fr".
std::string host_of(const std::string& address);
// The origin of an http(s) address, as the profile keys its permissions:
// "https://lumivarden.fr".
std::string origin_of(const std::string& address);

}  // namespace webview2_standin
