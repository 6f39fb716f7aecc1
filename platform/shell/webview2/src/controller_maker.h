#pragma once

// Making each window's controller, and what follows when an attempt fails. What follows is
// decided by decide_retry alone, from what failed and where the window stands; the maker
// carries it out.
//
// At start a failed attempt may be passing (the browser process still coming up on a busy
// till): a few more attempts come, kStartWaits apart, and once they are spent the program
// cannot start. Once the window has shown its web view, the view's lifecycle tries again by
// itself, after waits that grow (Recovery). Either way the next attempt comes from a new
// environment (environment_life.h).
//
// ERROR_INVALID_STATE is another program's web view holding the data folder with other
// options (the user data folder concept page; WebView2Feedback #723, #1213), which no retry
// mends while it runs ("The app should retry CreateCoreWebView2Controller upon failure,
// unless the error code is HRESULT_FROM_WIN32(ERROR_INVALID_STATE)"). At start the program
// cannot start, and says why; later the window says why while the view's lifecycle waits.

#include <windows.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "environment_life.h"
#include "shell/app.h"
#include "window.h"

namespace shell::webview2 {

// The waits between the attempts at a window's first controller: three attempts in all.
inline constexpr std::array<std::chrono::milliseconds, 2> kStartWaits{std::chrono::seconds(1),
                                                                      std::chrono::seconds(2)};

// How one attempt at a window's controller went wrong.
struct AttemptFailure {
  enum class Stage {
    refused,         // CreateCoreWebView2Controller itself returned a failure
    completed,       // the runtime completed the attempt with a failure, or with no controller
    not_attached,    // a controller came, and the window's view could not take it
    no_environment,  // the new environment the attempt waited for could not be made
  };
  Stage stage = Stage::completed;
  HRESULT result = E_FAIL;
};

// Where the window stands when its attempt fails.
struct WindowStart {
  bool open = true;
  bool started = false;           // a controller was attached to it once
  std::size_t attempts_made = 1;  // attempts at its first controller, this one included
};

// What follows a failed attempt.
struct RetryDecision {
  enum class Then {
    nothing,      // the window went while its web view was being made: no failure
    try_again,    // at start: another attempt after `wait`
    start_fails,  // at start, with the attempts spent: the program cannot start
    start_fails_data_folder_in_use,    // at start: the program cannot start, and says why
    view_recovers,                     // the view's lifecycle makes a new host after its own waits
    view_recovers_data_folder_in_use,  // the same, the window saying why meanwhile
  };
  Then then = Then::nothing;
  std::chrono::milliseconds wait{0};  // for try_again
  bool new_environment = false;       // the next attempt comes from a new environment
  bool operator==(const RetryDecision&) const = default;
};

RetryDecision decide_retry(const AttemptFailure& failure, const WindowStart& window);

// What a window says while it has no web view because another program holds its data
// folder, in the words of the program named `product_name`.
std::wstring data_folder_in_use_notice(std::string_view product_name);

class ControllerMaker {
 public:
  using Report = std::function<void(const std::string& line)>;
  using CannotStart = std::function<void(shell::StartFailure failure)>;
  // The application's windows, as they are now.
  using Windows = std::function<std::vector<ShellWindow*>()>;

  // Attempts come from the environment that `environment` keeps in `current`; `cannot_start`
  // hears why the program cannot start; `product_name` is the program's name, as its
  // windows' notices give it.
  ControllerMaker(EnvironmentLife& environment, const ComPtr<Environment>& current, Windows windows,
                  Report report, CannotStart cannot_start, std::string_view product_name);
  ControllerMaker(const ControllerMaker&) = delete;
  ControllerMaker& operator=(const ControllerMaker&) = delete;

  // An attempt at the controller of `window`, from the current environment if it may still
  // make one, else after a new environment (or the lost browser process's end).
  void attempt(ShellWindow& window);
  // A new environment is in place: every window without a controller gets one.
  void environment_ready();
  // No new environment came: each open window without a controller takes it as its attempt's
  // failure.
  void environment_failed(const std::string& reason);
  // The lost browser process has ended: the windows waiting for it get their attempt now, on
  // a later turn of the loop (not inside the runtime's event).
  void browser_exited();
  // Forgets every window, before they go.
  void forget_windows();

 private:
  // The runtime's answer to an attempt (inside its completed handler).
  void completed(ShellWindow& window, const std::string& label, HRESULT result,
                 Controller* controller);
  void failed(ShellWindow& window, const AttemptFailure& failure, std::string reason);

  EnvironmentLife& environment_;
  const ComPtr<Environment>& current_;
  Windows windows_;
  Report report_;
  CannotStart cannot_start_;
  std::wstring data_folder_in_use_notice_;
  std::map<const ShellWindow*, std::size_t> attempts_at_start_;
  std::vector<ShellWindow*> waiting_for_browser_exit_;  // each until it ends
};

}  // namespace shell::webview2
