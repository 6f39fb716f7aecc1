#pragma once

// The environment options object the runtime reads when it creates an environment. Its
// TargetCompatibleBrowserVersion must be a real runtime version: the runtime refuses a
// null or implausible one.

#include "com_ptr.h"
#include "webview2_api.h"

namespace shell::webview2 {

// The first runtime with every interface a till cannot do without: ServerCertificateErrorDetected
// (ICoreWebView2_14, for runtime 102.0.1245.22 and later: the release notes of its SDK), which
// alone keeps a refused certificate from being gone past, and with it the context menu's event
// (ICoreWebView2_11) and the browser keys setting (ICoreWebView2Settings3), which came
// earlier. Asked for as the target version, so that an older runtime is refused at creation;
// a web view without these interfaces is not attached either (web_view.cpp). Neither runs
// without them: there is no safe way down, and the runtime updates itself on a till.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"102.0.1245.22";

// A new options object: kTargetCompatibleBrowserVersion as the target, the runtime's own
// defaults for everything else.
ComPtr<EnvironmentOptions> make_environment_options();

}  // namespace shell::webview2
