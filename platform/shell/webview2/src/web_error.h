#pragma once

// What the recovery makes of a failed navigation: what the runtime said of it before it
// completed, then its web error status.

#include <string>

#include "shell/backend/recovery.h"
#include "webview2_api.h"

namespace shell::webview2 {

// What the status alone says: network troubles, a refused certificate, a cancelled
// navigation, or anything else.
shell::LoadFailure classify_web_error(WebErrorStatus status);

// What the runtime said of one top-level navigation before it completed.
struct NavigationFacts {
  std::string uri;                    // where it set out for
  bool replaced = false;              // a newer navigation started before it completed
  bool handed_off = false;            // it became a download, or the system opens its address
  bool page_committed = false;        // the server's own document committed
  bool error_page_committed = false;  // the runtime's error page took the page's place
  // A certificate the runtime could not verify was met on the way: whatever document of this
  // navigation commits other than the runtime's error page came past the refusal.
  bool certificate_error = false;
};

// A navigation that failed, judged first by what the runtime said of it and only then by
// its status: the runtime reports a download, an address the system opens, a stop, a
// navigation replaced by a newer one, its own retry and a server's error page all as
// failures, and only one whose page the runtime's error page replaced is the network's.
shell::LoadFailure classify_failure(const NavigationFacts& facts, WebErrorStatus status);

// The status in words, for the line the recovery writes: "cannot connect (status 12)".
std::string describe_web_error(WebErrorStatus status);

}  // namespace shell::webview2
