#pragma once

// What every window of one application shares: the engine's context and network session,
// the page-load hook and the command channel's router. Owned by the application, which
// outlives its windows.

#include <webkit/webkit.h>

#include <string_view>

#include "shell/backend/invocation_router.h"
#include "shell/page_load.h"

namespace shell::webkitgtk {

struct Services {
  WebKitWebContext* web_context = nullptr;
  WebKitNetworkSession* network_session = nullptr;            // persistent
  WebKitNetworkSession* ephemeral_network_session = nullptr;  // for incognito windows only
  PageLoadHook page_load = nullptr;
  const InvocationRouter* router = nullptr;
  bool local_pages_granted = false;  // whether local pages get the internals object
  std::string_view product_name;     // for the lines a recovery writes on standard error
};

}  // namespace shell::webkitgtk
