#pragma once

// What every window of one application shares on WebView2: the runtime's environment and
// what the core's views share. Owned by the application, which outlives its windows.

#include "com_ptr.h"
#include "shell/backend/view_lifecycle.h"
#include "webview2_api.h"

namespace shell::webview2 {

struct Services {
  ComPtr<Environment> environment;  // null until the runtime has made it
  const shell::ViewServices* views = nullptr;
};

}  // namespace shell::webview2
