#pragma once

// What the recovery makes of a failed navigation's web error status.

#include <string>

#include "shell/backend/recovery.h"
#include "webview2_api.h"

namespace webview2 {

// Network troubles are worth trying again; a refused certificate stands; a cancelled
// navigation was replaced; anything else is left to the runtime's own error page.
shell::LoadFailure classify_web_error(WebErrorStatus status);

// The status in words, for the line the recovery writes: "cannot connect (status 12)".
std::string describe_web_error(WebErrorStatus status);

}  // namespace webview2
