// After a lost browser process a new environment waits for that process to end, which the
// runtime says with BrowserProcessExited, ten seconds at most.

#include "environment_life.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace shell::webview2 {
namespace {

using std::chrono::milliseconds;

// Left-over time is ten seconds minus what was waited, rounded up to whole milliseconds: 10000 -
// 3500 gives 6500, and 9,999.5 ms waited leaves 0.5 ms, which becomes 1. At ten seconds exactly
// the answer is no wait, not a wait of zero.
TEST(EnvironmentLife, ANewEnvironmentWaitsTenSecondsAtMostForTheLostBrowserProcess) {
  const struct {
    const char* name;
    BrowserExit exit;
    // Empty means that the new environment can be made at once, so a row that expects a wait has
    // to hold a positive number of milliseconds.
    std::optional<milliseconds> wait;
  } table[] = {
      {"nothing lost: at once", {.lost = false, .watched = true}, std::nullopt},
      {"a runtime too old to say so: at once", {.lost = true, .watched = false}, std::nullopt},
      {"the process has ended: at once",
       {.lost = true, .watched = true, .exited = true},
       std::nullopt},
      {"just lost: the whole patience", {.lost = true, .watched = true}, milliseconds(10000)},
      {"waited 3.5 s: what is left",
       {.lost = true, .watched = true, .waited = milliseconds(3500)},
       milliseconds(6500)},
      {"less than a millisecond left: one more",
       {.lost = true, .watched = true, .waited = std::chrono::microseconds(9'999'500)},
       milliseconds(1)},
      {"ten seconds waited: a new environment all the same",
       {.lost = true, .watched = true, .waited = std::chrono::seconds(10)},
       std::nullopt},
      {"longer still",
       {.lost = true, .watched = true, .waited = std::chrono::seconds(11)},
       std::nullopt},
  };
  // The row's name goes into the failure text, because the compared values alone would not say
  // which situation failed.
  for (const auto& row : table) {
    EXPECT_EQ(browser_exit_wait_left(row.exit), row.wait) << row.name;
  }
}

}  // namespace
}  // namespace shell::webview2
