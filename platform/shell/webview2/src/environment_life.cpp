/*
 * Makes the application's environment, replaces it once it is stale, and limits the wait for a
 * lost browser process. start() and renew() both go through ask(), whose success leads to take():
 * the old environment is released, the new one stored where the windows read it, both watches set,
 * and ready_ called last. stale_, browser_lost_ and exit_wait_began_ speak of the current
 * environment only, so release() resets them with it.
 */
#include "environment_life.h"

#include <utility>

#include "com_callback.h"

namespace shell::webview2 {

std::optional<std::chrono::milliseconds> browser_exit_wait_left(const BrowserExit& exit) {
  if (!exit.lost || !exit.watched || exit.exited || exit.waited >= kBrowserExitWait) {
    return std::nullopt;
  }
  // Rounded up, so that a timer set from it does not end early: after 9.9995 s the 0.5 ms left
  // become 1 ms, not 0.
  return std::chrono::ceil<std::chrono::milliseconds>(kBrowserExitWait - exit.waited);
}

EnvironmentLife::EnvironmentLife(RuntimeDiscovery& runtimes, std::string identifier,
                                 ComPtr<Environment>& current, Report report,
                                 std::function<void()> ready, std::function<void()> browser_exited)
    : runtimes_(runtimes),
      identifier_(std::move(identifier)),
      current_(current),
      report_(std::move(report)),
      ready_(std::move(ready)),
      browser_exited_(std::move(browser_exited)) {}

base::Result<void, std::string> EnvironmentLife::start(Failed failed) {
  const Runtime* runtime = runtimes_.last();
  if (runtime == nullptr) return base::Err{std::string("no WebView2 runtime has been loaded")};
  return ask(*runtime, std::move(failed));
}

void EnvironmentLife::renew(Failed failed) {
  if (renewing_) return;
  renewing_ = true;
  report_("making a new WebView2 environment");
  const auto give_up = [this, failed = std::move(failed)](const std::string& reason) {
    // Cleared before failed runs, so that a renewal asked for from inside it is not ignored.
    renewing_ = false;
    failed(reason);
  };
  auto runtime = runtimes_.find();
  if (!runtime) return give_up(runtime.error().reason);
  if (auto asked = ask(**runtime, give_up); !asked) give_up(asked.error());
}

base::Result<void, std::string> EnvironmentLife::ask(const Runtime& runtime, Failed failed) {
  return runtime.create_environment(
      identifier_, [this, failed = std::move(failed)](Runtime::EnvironmentResult environment) {
        if (!environment) return failed(environment.error());
        renewing_ = false;
        take(std::move(*environment));
      });
}

void EnvironmentLife::take(ComPtr<Environment> environment) {
  // Comes first: it needs the old current_ to remove the version watch, and it clears stale_,
  // without which the attempts that ready_ starts would find usable() false.
  release();
  current_ = std::move(environment);
  exit_watch_.emplace(current_, [this] {
    if (browser_exited_) browser_exited_();
  });
  watch_versions();
  if (ready_) ready_();
}

void EnvironmentLife::watch_versions() {
  const auto handler =
      make_callback<NewBrowserVersionAvailableHandler>([this](Environment*, IUnknown*) -> HRESULT {
        // An environment already stale, from an earlier event or a failed attempt, adds no second
        // line.
        if (!stale_) {
          report_(
              "a new version of the WebView2 runtime is installed; the next web view made "
              "will use it");
        }
        stale_ = true;
        return S_OK;
      });
  EventRegistrationToken token{};
  if (SUCCEEDED(current_->add_NewBrowserVersionAvailable(handler.get(), &token))) {
    version_watch_ = token;
  }
}

void EnvironmentLife::browser_lost() {
  stale_ = true;
  browser_lost_ = true;
}

std::optional<std::chrono::milliseconds> EnvironmentLife::browser_exit_wait() {
  BrowserExit exit{.lost = browser_lost_,
                   .watched = exit_watch_ && exit_watch_->available(),
                   .exited = exit_watch_ && exit_watch_->exited()};
  // With waited still zero, this asks only whether a wait applies at all, so the clock does not
  // start without a lost and watched browser process.
  if (!browser_exit_wait_left(exit)) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  // The start is kept across calls, so all windows share one limit: one that asks 4 s after the
  // first is given 6 s.
  if (!exit_wait_began_) {
    exit_wait_began_ = now;
    report_("waiting up to " + std::to_string(kBrowserExitWait.count()) +
            " s for the WebView2 browser process to end");
  }
  exit.waited = now - *exit_wait_began_;
  const auto left = browser_exit_wait_left(exit);
  if (!left) {
    report_("the WebView2 browser process has not ended after " +
            std::to_string(kBrowserExitWait.count()) + " s; making a new environment");
  }
  return left;
}

// The watches go before the environment they listen on.
void EnvironmentLife::release() {
  if (current_ && version_watch_) current_->remove_NewBrowserVersionAvailable(*version_watch_);
  version_watch_.reset();
  exit_watch_.reset();
  current_.reset();
  stale_ = false;
  browser_lost_ = false;
  exit_wait_began_.reset();
}

}  // namespace shell::webview2
