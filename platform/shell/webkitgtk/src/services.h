#pragma once

// What every window of one application shares on WebKitGTK: the engine's context and
// network sessions, and what the core's views share. Owned by the application, which
// outlives its windows.

#include <webkit/webkit.h>

#include "shell/backend/view_lifecycle.h"

namespace shell::webkitgtk {

struct Services {
  WebKitWebContext* web_context = nullptr;
  WebKitNetworkSession* network_session = nullptr;            // persistent
  WebKitNetworkSession* ephemeral_network_session = nullptr;  // for incognito windows only
  const ViewServices* views = nullptr;
};

}  // namespace shell::webkitgtk
