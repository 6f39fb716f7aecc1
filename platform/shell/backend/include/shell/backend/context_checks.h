#pragma once

// What every backend's Builder::build checks before it touches its engine: an identifier,
// windows whose settings the shell can honour, and permission tables that resolve.

#include <string>

#include "base/result.h"
#include "shell/context.h"
#include "shell/permissions.h"

namespace shell {

// The context's permission layer, or why the context cannot be built into an application.
base::Result<PermissionLayer, std::string> check_context(const Context& context);

}  // namespace shell
