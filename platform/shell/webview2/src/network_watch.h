#pragma once

// Windows' word on the network: the network list manager tells its listeners when the
// machine's connectivity changes. A view waiting to try its address again tries at once
// when connectivity comes back rather than at the end of its wait.

#include <windows.h>
// After windows.h, which it needs.
#include <netlistmgr.h>
#include <ocidl.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "com_ptr.h"

namespace shell::webview2 {

// Whether `connectivity` says the machine reaches any network at all (its own subnet, a
// local network or the internet, over IPv4 or IPv6).
bool is_connected(NLM_CONNECTIVITY connectivity);

// Turns the manager's reports into "the network is back": true only for a report of some
// connectivity after one of none.
class ConnectivityChanges {
 public:
  explicit ConnectivityChanges(bool connected) : connected_(connected) {}
  bool came_back(NLM_CONNECTIVITY now);

 private:
  bool connected_;
};

class NetworkWatch {
 public:
  // Listens on the calling thread's apartment (the UI thread's, so `on_back` runs there,
  // from its message loop) until the watch goes. Fails when the system has no network
  // list manager or refuses the listener: the view then retries on its timer alone.
  static base::Result<std::unique_ptr<NetworkWatch>, std::string> start(
      std::function<void()> on_back);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  NetworkWatch() = default;

  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace shell::webview2
