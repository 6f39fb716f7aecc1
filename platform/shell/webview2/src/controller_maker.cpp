/*
 * Gets each window its web view controller and turns a failed attempt into a retry, a start
 * failure or a recovery. attempt() asks the current environment, or first waits for a lost browser
 * process or renews the environment; the answer comes in completed(), which attaches the
 * controller. Failures of every stage meet in failed(), which lets decide_retry choose and carries
 * the choice out. The two containers hold plain window pointers, so forget_windows() has to run
 * before the windows go.
 */
#include "controller_maker.h"

#include <algorithm>
#include <utility>

#include "com_callback.h"
#include "runtime_loader.h"
#include "task_string.h"

namespace shell::webview2 {

std::wstring data_folder_in_use_notice(std::string_view product_name) {
  const std::wstring product = widen(product_name);
  return product + L" ne peut pas s\u2019afficher : ses donn\u00e9es sont utilis\u00e9es par un " +
         L"autre programme (une autre version de " + product + L" est peut-\u00eatre ouverte). " +
         L"Nouvel essai dans quelques instants.";
}

RetryDecision decide_retry(const AttemptFailure& failure, const WindowStart& window) {
  using Then = RetryDecision::Then;
  // The runtime says so from inside DestroyWindow, and a close is no failure.
  const bool aborted =
      failure.stage == AttemptFailure::Stage::completed && failure.result == E_ABORT;
  // The default decision leaves new_environment false, so a closing window does not make the
  // shared environment stale for the others. E_ABORT counts as a close only at the completed
  // stage; a refusal with that code is treated as a failure.
  if (!window.open || aborted) return {};
  const bool data_folder_in_use = failure.stage == AttemptFailure::Stage::completed &&
                                  failure.result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Tested before the attempts are counted: completed() erases a window's count once its
  // controller is attached, so a later failure starts again at 1 and says nothing about the start.
  if (window.started) {
    return {
        .then = data_folder_in_use ? Then::view_recovers_data_folder_in_use : Then::view_recovers,
        .new_environment = true};
  }
  if (data_folder_in_use) {
    return {.then = Then::start_fails_data_folder_in_use, .new_environment = true};
  }
  // With waits of 1 s and 2 s, the first failure takes index 0, the second index 1, and the third
  // finds 3 > 2 and ends the start. The test for 0 keeps attempts_made - 1 from wrapping round.
  if (window.attempts_made == 0 || window.attempts_made > kStartWaits.size()) {
    return {.then = Then::start_fails, .new_environment = true};
  }
  return {.then = Then::try_again,
          .wait = kStartWaits[window.attempts_made - 1],
          .new_environment = true};
}

ControllerMaker::ControllerMaker(EnvironmentLife& environment, const ComPtr<Environment>& current,
                                 Windows windows, Report report, CannotStart cannot_start,
                                 std::string_view product_name)
    : environment_(environment),
      current_(current),
      windows_(std::move(windows)),
      report_(std::move(report)),
      cannot_start_(std::move(cannot_start)),
      data_folder_in_use_notice_(data_folder_in_use_notice(product_name)) {}

void ControllerMaker::attempt(ShellWindow& window) {
  if (!window.is_open()) return;
  if (!environment_.usable()) {
    if (const auto wait = environment_.browser_exit_wait()) {
      if (std::find(waiting_for_browser_exit_.begin(), waiting_for_browser_exit_.end(), &window) ==
          waiting_for_browser_exit_.end()) {
        // Listed once, however often the window asks. The timed request below is made as well, so
        // the window does not depend on the exit event coming.
        waiting_for_browser_exit_.push_back(&window);
      }
      return window.ask_for_controller_after(*wait);
    }
    // The window is not noted here: environment_ready() and environment_failed() find it again by
    // its missing controller. That also covers a renewal already under way, which ignores this
    // call and its callback.
    return environment_.renew([this](const std::string& reason) { environment_failed(reason); });
  }
  const std::string label(window.label());
  const auto done = make_callback<ControllerCreatedHandler>(
      [this, &window, label](HRESULT result, Controller* controller) -> HRESULT {
        completed(window, label, result, controller);
        return S_OK;
      });
  const HRESULT result = current_->CreateCoreWebView2Controller(window.handle(), done.get());
  if (FAILED(result)) {
    failed(window, {AttemptFailure::Stage::refused, result},
           "the WebView2 runtime refused to create the web view of window " + label + ": " +
               describe_hresult(result));
  }
}

void ControllerMaker::completed(ShellWindow& window, const std::string& label, HRESULT result,
                                Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    // Success without a controller becomes E_POINTER, so that the decision and the message both
    // get a failure code.
    const AttemptFailure failure{AttemptFailure::Stage::completed,
                                 FAILED(result) ? result : E_POINTER};
    return failed(window, failure,
                  "the WebView2 runtime could not create the web view of window " + label + ": " +
                      describe_hresult(failure.result));
  }
  if (!window.is_open()) return;
  auto attached = window.attach_web_view(ComPtr<Controller>::retain(controller));
  if (!attached) {
    return failed(window, {AttemptFailure::Stage::not_attached, E_FAIL},
                  std::move(attached).error());
  }
  attempts_at_start_.erase(&window);
}

void ControllerMaker::failed(ShellWindow& window, const AttemptFailure& failure,
                             std::string reason) {
  // Inserts 1 at the first failure and leaves an existing count alone; being a reference, it lets
  // try_again raise the stored count.
  std::size_t& attempts = attempts_at_start_.try_emplace(&window, 1).first->second;
  const RetryDecision decision = decide_retry(
      failure, {.open = window.is_open(), .started = window.started(), .attempts_made = attempts});
  // Marked before the decision is carried out, so that the next attempt finds usable() false and
  // goes for a new environment.
  if (decision.new_environment) environment_.attempt_failed();
  using Then = RetryDecision::Then;
  switch (decision.then) {
    case Then::nothing:
      return;
    case Then::try_again:
      ++attempts;
      report_(reason + "; next attempt in " + std::to_string(decision.wait.count()) + " ms");
      return window.ask_for_controller_after(decision.wait);
    case Then::start_fails:
      return cannot_start_({shell::StartFailure::Cause::unknown, std::move(reason)});
    case Then::start_fails_data_folder_in_use:
      return cannot_start_(
          {shell::StartFailure::Cause::web_view_data_folder_in_use, std::move(reason)});
    case Then::view_recovers_data_folder_in_use:
      window.show_without_web_view(data_folder_in_use_notice_);
      [[fallthrough]];
    case Then::view_recovers:
      return window.lifecycle().host_failed(reason);
  }
}

void ControllerMaker::environment_ready() {
  waiting_for_browser_exit_.clear();
  for (ShellWindow* window : windows_()) {
    if (!window->has_controller()) attempt(*window);
  }
}

void ControllerMaker::environment_failed(const std::string& reason) {
  for (ShellWindow* window : windows_()) {
    if (window->is_open() && !window->has_controller()) {
      failed(*window, {AttemptFailure::Stage::no_environment, E_FAIL}, reason);
    }
  }
}

void ControllerMaker::browser_exited() {
  // The list is emptied before the walk, so a window that starts waiting again meanwhile joins a
  // fresh list and not the one being walked.
  for (ShellWindow* window : std::exchange(waiting_for_browser_exit_, {})) {
    window->ask_for_controller_after(std::chrono::milliseconds(0));
  }
}

void ControllerMaker::forget_windows() {
  waiting_for_browser_exit_.clear();
  attempts_at_start_.clear();
}

}  // namespace shell::webview2
