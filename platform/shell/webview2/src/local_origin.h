#pragma once

// The shell's local origin on WebView2. The runtime hands the resource filter http(s)
// requests only, so the local pages live at a reserved host of their own rather than
// under a scheme of ours; nothing on the network answers there.

#include <string>
#include <string_view>

#include "base/result.h"
#include "com_ptr.h"
#include "shell/backend/local_pages.h"
#include "webview2_api.h"

namespace webview2 {

inline constexpr wchar_t kLocalOriginFilter[] = L"https://hublot.localhost/*";
inline constexpr std::string_view kLocalHost = "hublot.localhost";
inline constexpr std::string_view kLocalOrigin = "https://hublot.localhost";

// The response to a request for `uri` at the local origin: the shell's recovery page
// (`recovery_page`), one of `pages`, or 404. Null when `uri` is not at the local origin (the
// request then goes its own way).
ComPtr<WebResourceResponse> local_response(Environment& environment, const shell::LocalPages& pages,
                                           std::string_view recovery_page, std::string_view uri);

}  // namespace webview2
