#pragma once

// What every window of one application shares: the runtime's environment, the page-load
// hook, the command channel's router and the local pages. Owned by the application, which
// outlives its windows.

#include <string>
#include <string_view>

#include "com_ptr.h"
#include "shell/backend/invocation_router.h"
#include "shell/backend/local_pages.h"
#include "shell/page_load.h"
#include "webview2_api.h"

namespace webview2 {

struct Services {
  ComPtr<Environment> environment;  // null until the runtime has made it
  shell::PageLoadHook page_load = nullptr;
  const shell::InvocationRouter* router = nullptr;
  const shell::LocalPages* local_pages = nullptr;
  bool local_pages_granted = false;  // whether local pages get the page object
  std::string recovery_page;         // the shell's recovery page, as served
  std::string_view product_name;     // for the lines a recovery writes on standard error
};

}  // namespace webview2
