#include "runtime_discovery.h"

#include <utility>

namespace shell::webview2 {

shell::StartFailure start_failure(RuntimeMissing missing) {
  using Cause = shell::StartFailure::Cause;
  const Cause cause = missing.absent       ? Cause::web_view_runtime_missing
                      : missing.registered ? Cause::web_view_runtime_unusable
                                           : Cause::unknown;
  return {cause, std::move(missing.reason)};
}

base::Result<const Runtime*, shell::StartFailure> RuntimeDiscovery::find() {
  auto location = find_runtime();
  if (!location) return base::Err{start_failure(std::move(location).error())};
  if (const Runtime* known = last(); known != nullptr &&
                                     known->location().engine_library == location->engine_library &&
                                     known->location().kind == location->kind) {
    return known;
  }
  auto loaded = Runtime::load(*location);
  if (!loaded) {
    return base::Err{shell::StartFailure{shell::StartFailure::Cause::unknown, loaded.error()}};
  }
  loaded_.push_back(std::move(*loaded));
  return &loaded_.back();
}

void RuntimeDiscovery::release() {
  while (!loaded_.empty()) loaded_.pop_back();
}

}  // namespace shell::webview2
