// Why the program cannot start, from why no runtime can be used: installing the runtime
// mends a missing one, not one whose registration is broken.

#include "runtime_discovery.h"

#include <gtest/gtest.h>

namespace shell::webview2 {
namespace {

TEST(RuntimeDiscovery, WhyNoRuntimeBecomesWhyTheProgramCannotStart) {
  using Cause = shell::StartFailure::Cause;
  const struct {
    RuntimeMissing missing;
    Cause cause;
  } table[] = {
      {{.absent = true, .reason = "no WebView2 runtime is installed"},
       Cause::web_view_runtime_missing},
      {{.absent = false, .reason = "its folder is gone", .registered = true},
       Cause::web_view_runtime_unusable},
      {{.absent = false, .reason = "the folder named is not one", .registered = false},
       Cause::unknown},
  };
  for (const auto& row : table) {
    const shell::StartFailure failure = start_failure(row.missing);
    EXPECT_EQ(failure.cause, row.cause) << row.missing.reason;
    EXPECT_EQ(failure.reason, row.missing.reason);
  }
}

}  // namespace
}  // namespace shell::webview2
