// What follows a failed attempt at a window's controller: at start, a few more attempts
// further and further apart and then a program that cannot start; later, the view's own
// recovery; every time, a new environment for the next attempt.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "controller_maker.h"

namespace shell::webview2 {
namespace {

using std::chrono::milliseconds;
using Stage = AttemptFailure::Stage;
using Then = RetryDecision::Then;

// HRESULT_FROM_WIN32 packs the Win32 error into a failing HRESULT. The rows below use it at both
// stages because the code alone does not settle the outcome: at start, with Stage::completed it
// ends the start at once, with Stage::refused it is retried like E_FAIL.
constexpr HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// `attempts_made` includes the attempt that has just failed, so at_start(1) is the state right
// after the first failure, not before any attempt.
constexpr WindowStart at_start(std::size_t attempts_made) {
  return {.open = true, .started = false, .attempts_made = attempts_made};
}
// The count is 1, as in at_start(1), so only `started` differs: the same E_FAIL that gives a retry
// after 1000 ms there must give view_recovers here.
constexpr WindowStart kStarted{.open = true, .started = true, .attempts_made = 1};
// Differs from at_start(1) only in `open`, so the row that uses it shows that a closed window
// alone is enough to drop the retry.
constexpr WindowStart kClosed{.open = false, .started = false, .attempts_made = 1};

// A retry must also ask for a new environment; the table compares that flag as well as the wait.
RetryDecision again_after(milliseconds wait) {
  return {.then = Then::try_again, .wait = wait, .new_environment = true};
}
// `wait` is left out and so takes RetryDecision's default, which the table then compares too: an
// outcome that is not a retry must not carry a wait of its own.
RetryDecision then(Then what) { return {.then = what, .new_environment = true}; }

// Each row gives one failure, the window's state and the whole decision expected. A row ending in
// {} expects a default-made RetryDecision, so changing that type's defaults changes what the row
// demands. Stage and code are tested together: E_ABORT gives {} when the attempt completed, but a
// retry after 1000 ms when it was refused.
TEST(ControllerRetry, EachFailureHasItsAction) {
  const struct {
    const char* name;
    AttemptFailure failure;
    WindowStart window;
    RetryDecision decision;
  } table[] = {
      {"E_FAIL at the first attempt: another one second later",
       {Stage::completed, E_FAIL},
       at_start(1),
       again_after(milliseconds(1000))},
      {"E_FAIL at the second attempt: the wait grows",
       {Stage::completed, E_FAIL},
       at_start(2),
       again_after(milliseconds(2000))},
      {"E_FAIL at the third attempt: the program cannot start",
       {Stage::completed, E_FAIL},
       at_start(3),
       then(Then::start_fails)},
      {"the runtime refuses to start the attempt",
       {Stage::refused, E_FAIL},
       at_start(1),
       again_after(milliseconds(1000))},
      {"a refusal is a failure like any other, whatever its code",
       {Stage::refused, kInvalidState},
       at_start(1),
       again_after(milliseconds(1000))},
      {"completed without a controller",
       {Stage::completed, E_POINTER},
       at_start(2),
       again_after(milliseconds(2000))},
      {"a controller the view could not take",
       {Stage::not_attached, E_FAIL},
       at_start(1),
       again_after(milliseconds(1000))},
      {"ERROR_INVALID_STATE at start: the data folder is another program's, no retry",
       {Stage::completed, kInvalidState},
       at_start(1),
       then(Then::start_fails_data_folder_in_use)},
      {"E_FAIL once started (an update removed the version): the view recovers",
       {Stage::completed, E_FAIL},
       kStarted,
       then(Then::view_recovers)},
      {"ERROR_INVALID_STATE once started: the window says why while the view waits",
       {Stage::completed, kInvalidState},
       kStarted,
       then(Then::view_recovers_data_folder_in_use)},
      {"no new environment once started",
       {Stage::no_environment, E_FAIL},
       kStarted,
       then(Then::view_recovers)},
      {"no new environment at start",
       {Stage::no_environment, E_FAIL},
       at_start(3),
       then(Then::start_fails)},
      {"E_ABORT: the window went while its web view was being made",
       {Stage::completed, E_ABORT},
       at_start(1),
       {}},
      {"E_ABORT once started", {Stage::completed, E_ABORT}, kStarted, {}},
      {"any failure of a window already closed", {Stage::completed, E_FAIL}, kClosed, {}},
      {"an E_ABORT refusal is not the window's close",
       {Stage::refused, E_ABORT},
       at_start(1),
       again_after(milliseconds(1000))},
  };
  // EXPECT rather than ASSERT lets the remaining fields and rows run after a mismatch, and the
  // row's name tells which case failed.
  for (const auto& row : table) {
    const RetryDecision decision = decide_retry(row.failure, row.window);
    EXPECT_EQ(decision.then, row.decision.then) << row.name;
    EXPECT_EQ(decision.wait, row.decision.wait) << row.name;
    EXPECT_EQ(decision.new_environment, row.decision.new_environment) << row.name;
  }
}

// At start the attempts are counted: each failure waits longer than the one before it, and
// there are three attempts in all.
TEST(ControllerRetry, AtStartTheWaitsGrowAndThreeAttemptsAreAll) {
  // Starting from zero makes the first wait have to be positive as well, since the comparison
  // below is strict.
  milliseconds last{0};
  std::size_t attempts = 1;
  for (;; ++attempts) {
    const RetryDecision decision = decide_retry({Stage::completed, E_FAIL}, at_start(attempts));
    if (decision.then != Then::try_again) {
      EXPECT_EQ(decision.then, Then::start_fails);
      break;
    }
    EXPECT_GT(decision.wait, last) << "attempt " << attempts;
    last = decision.wait;
    // The loop has no condition of its own, so this bound turns a policy that retries forever into
    // a failure instead of a hang. ASSERT is needed because it leaves the test.
    ASSERT_LT(attempts, 10u) << "the attempts at start never end";
  }
  // Failures 1 and 2 give waits of 1000 and 2000 ms; the third gives start_fails, and the break
  // skips the increment, so `attempts` stays at 3.
  EXPECT_EQ(attempts, 3u);
}

// The window's notice names the program it is given, in both places, and nothing else changes.
TEST(ControllerRetry, DataFolderNoticeNamesTheProgram) {
  // The name goes in as a narrow string and the notice comes out wide. The second name begins with
  // a letter outside ASCII, so a conversion that handles only ASCII would not pass.
  const struct {
    std::string_view product;
    std::wstring_view notice;
  } table[] = {
      {"Korvalis",
       L"Korvalis ne peut pas s\u2019afficher : ses donn\u00e9es sont utilis\u00e9es par un "
       L"autre programme (une autre version de Korvalis est peut-\u00eatre ouverte). "
       L"Nouvel essai dans quelques instants."},
      {"\u00c9tal",
       L"\u00c9tal ne peut pas s\u2019afficher : ses donn\u00e9es sont utilis\u00e9es par un "
       L"autre programme (une autre version de \u00c9tal est peut-\u00eatre ouverte). "
       L"Nouvel essai dans quelques instants."},
  };
  // The whole text is compared, so any change to the notice's wording or punctuation must be made
  // in both rows too.
  for (const auto& row : table) {
    EXPECT_EQ(data_folder_in_use_notice(row.product), row.notice) << row.product;
  }
}

}  // namespace
}  // namespace shell::webview2
