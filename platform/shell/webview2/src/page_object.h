#pragma once

// The page object on WebView2: `window.__hublot__` with `invoke`, over the runtime's own
// page channel (chrome.webview.postMessage for requests, PostWebMessageAsJson for replies).
// The runtime has no script world out of the page's reach: the object lives in the page's
// own world, holds its document's token and names it in every request. It is run with
// ExecuteScript when a top-level document commits, so it exists in the top-level document
// only: frames get no internals object, and what they post reaches a frame event nobody
// listens to.

#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::webview2 {

// The script that hands the document its token `token` (lower-case hexadecimal): it makes
// the page object, or gives the one the document already has the new token. Its first line
// is "// document <token>", so that a log of the scripts run shows which document each was
// meant for. The script is page_object.js beside this file; it fails for a token of other
// characters.
base::Result<std::string, std::string> page_object_script(std::string_view token);

}  // namespace shell::webview2
