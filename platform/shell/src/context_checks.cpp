#include "shell/backend/context_checks.h"

#include "shell/backend/window_support.h"

namespace shell {

base::Result<PermissionLayer, std::string> check_context(const Context& context) {
  if (context.identity.identifier.empty()) {
    return base::Err{std::string("the application identifier is empty")};
  }
  for (const WindowConfig& window : context.windows) {
    if (const auto unsupported = unsupported_window_setting(window)) {
      return base::Err{"window " + window.label + ": " + unsupported->key + ": " +
                       unsupported->reason};
    }
  }
  auto permissions = PermissionLayer::resolve(context.manifests, context.capabilities);
  if (!permissions) return base::Err{"invalid permission tables: " + permissions.error()};
  return std::move(*permissions);
}

}  // namespace shell
