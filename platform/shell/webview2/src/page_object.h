#pragma once

// The page object on WebView2: `window.__hublot__` with `invoke`, over the runtime's own
// page channel (chrome.webview.postMessage for requests, PostWebMessageAsJson for replies).
// It is run with ExecuteScript when a top-level document commits, so it exists in the
// top-level document only: frames get no internals object, and what they post reaches a
// frame event nobody listens to. Each run names the document's token, which every request
// carries and every reply is addressed to.

#include <string>
#include <string_view>

namespace webview2 {

// The script for the document that holds `token` (lower-case hexadecimal). Its first line
// is "// document <token>", so that a log of the scripts run shows which document each was
// meant for.
std::string page_object_script(std::string_view token);

}  // namespace webview2
