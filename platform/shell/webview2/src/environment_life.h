#pragma once

// The runtime's environment of one application, from its making to its end: which one the
// next controller comes from, when it has to be made again, and the watches on it.
//
// An environment goes stale, and the next controller comes from a new one, when:
// - the runtime installed a newer version ("To use the newer version ... you must create a
//   new environment": the NewBrowserVersionAvailable reference); the pages on screen stay as
//   they are;
// - an attempt at a controller failed ("When the app retries CreateCoreWebView2Controller
//   upon failure, it is recommended that the app restarts from creating a new WebView2
//   Environment"; "If a WebView2 Runtime update happens, the version associated with a
//   WebView2 Environment may have been removed": the CreateCoreWebView2Controller reference);
// - its browser process was lost, and every controller with it. A new environment made
//   before that process has ended joins it and its version ("your application must wait for
//   the BrowserProcessExited event": the ICoreWebView2Environment5 reference), so it waits
//   for that, kBrowserExitWait at most.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "browser_exit_watch.h"
#include "com_ptr.h"
#include "runtime_discovery.h"
#include "webview2_api.h"

namespace shell::webview2 {

// How long a lost browser process may take to end before a new environment is made all the
// same.
inline constexpr std::chrono::seconds kBrowserExitWait{10};

// What is known of a lost browser process's end.
struct BrowserExit {
  bool lost = false;     // the current environment's browser process was lost
  bool watched = false;  // the runtime raises BrowserProcessExited (not one too old for it)
  bool exited = false;   // it has been raised since the environment was made
  std::chrono::steady_clock::duration waited{};  // since the first wait for it began
};

// The wait still due before a new environment may be made, or nothing: now.
std::optional<std::chrono::milliseconds> browser_exit_wait_left(const BrowserExit& exit);

class EnvironmentLife {
 public:
  using Report = std::function<void(const std::string& line)>;
  using Failed = std::function<void(const std::string& reason)>;

  // Environments are made from the runtimes `runtimes` finds, with the data folder of the
  // application `identifier`; the current one is kept in `current`, where the windows read
  // it. `ready` runs each time a new one is in place, `browser_exited` when the browser
  // process a new environment waits for has ended (inside the runtime's event).
  EnvironmentLife(RuntimeDiscovery& runtimes, std::string identifier, ComPtr<Environment>& current,
                  Report report, std::function<void()> ready, std::function<void()> browser_exited);
  EnvironmentLife(const EnvironmentLife&) = delete;
  EnvironmentLife& operator=(const EnvironmentLife&) = delete;
  ~EnvironmentLife() { release(); }

  // The first environment, from the runtime found last (at start, before any window). An
  // error returned means `failed` never runs.
  base::Result<void, std::string> start(Failed failed);
  // A new environment, from the runtime installed now, unless one is on its way already;
  // `failed` hears why none came.
  void renew(Failed failed);

  // Whether the next controller may come from the current environment.
  bool usable() const { return current_ && !stale_; }
  // An attempt at a controller failed: the next comes from a new environment.
  void attempt_failed() { stale_ = true; }
  // The runtime said the browser process is gone.
  void browser_lost();
  // The wait still due for the lost browser process to end, or nothing; the first wait and
  // the end of the patience are reported.
  std::optional<std::chrono::milliseconds> browser_exit_wait();

  // Lets go of the environment and its watches, before the runtime that made it.
  void release();

 private:
  base::Result<void, std::string> ask(const Runtime& runtime, Failed failed);
  void take(ComPtr<Environment> environment);
  void watch_versions();

  RuntimeDiscovery& runtimes_;
  std::string identifier_;
  ComPtr<Environment>& current_;
  Report report_;
  std::function<void()> ready_;
  std::function<void()> browser_exited_;
  bool stale_ = false;
  bool renewing_ = false;
  bool browser_lost_ = false;
  std::optional<std::chrono::steady_clock::time_point> exit_wait_began_;
  std::optional<BrowserExitWatch> exit_watch_;
  std::optional<EventRegistrationToken> version_watch_;
};

}  // namespace shell::webview2
