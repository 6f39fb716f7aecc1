#pragma once

// The environment options object the runtime reads when it creates an environment. Its
// TargetCompatibleBrowserVersion must be a real runtime version: the runtime refuses a
// null or implausible one.

#include <string>

#include "com_ptr.h"
#include "webview2_api.h"

namespace webview2 {

// The first generally available runtime, which already has every interface that
// webview2_api.h declares.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"86.0.616.0";

ComPtr<EnvironmentOptions> make_environment_options(
    std::wstring target_version = kTargetCompatibleBrowserVersion);

}  // namespace webview2
