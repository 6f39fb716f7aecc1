#pragma once

#include "shell/web_view.h"
#include "url/url.h"

namespace shell {

enum class PageLoadKind { started, finished };

// One page-load notification: a navigation started, or it ended (successfully or not).
struct PageLoadEvent {
  PageLoadKind kind;
  url::Url url;  // the page's address, parsed
};

// The application-wide page-load hook: called on the UI thread for every notification
// of every web view. A plain function, so it captures nothing.
using PageLoadHook = void (*)(WebView& web_view, const PageLoadEvent& event);

}  // namespace shell
