#pragma once

// Assembling and running an application: a builder that takes the program's two pieces of
// logic (one page-load hook, one command handler) and the fixed context, and the built
// application that owns the event loop. The engine backend linked into the program
// provides the definitions.

#include <memory>
#include <string>

#include "base/result.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/page_load.h"

namespace shell {

// Why the application could not start: the shell's own sentence (English, for standard
// error) and, where the shell knows it, the cause, so that the program can say what to do.
struct StartFailure {
  enum class Cause {
    unknown,
    web_view_runtime_missing,  // the platform's web-view runtime is not installed
    // The runtime says it is installed, but what it registered cannot be used: installing
    // the program again does not mend it (its installer sees the runtime and skips it).
    web_view_runtime_unusable,
    // The web view's data folder is held by another program's web view made with other
    // options (another copy or version of the program): trying again does not mend it.
    web_view_data_folder_in_use,
  };
  Cause cause = Cause::unknown;
  std::string reason;
};

enum class RunEvent {
  ready,  // the event loop runs; the declared windows have just been created
  exit,   // the last window has closed; the loop is about to end
};

// Called on the UI thread for each run event. A plain function: it captures nothing.
using RunEventHandler = void (*)(RunEvent event);

inline void ignore_run_event(RunEvent) {}

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Runs the event loop on the calling thread. When the loop is ready, every window the
  // context declares with `create` is opened. Returns once the last window has closed or the
  // process was asked to terminate, every window and engine object let go. The error says
  // why the start failed (a declared window or its web view could not be created), for the
  // program to report; a failure after the start is the shell's to recover from, never an
  // error here.
  base::Result<void, StartFailure> run(RunEventHandler on_event = ignore_run_event) &&;

  struct State;  // the backend's

 private:
  friend class Builder;
  explicit App(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Defaults: no page-load hook, no command handler (every invocation is refused as
// unknown). There is nothing else to set: the shell makes no menu, no tray icon and no
// single-instance lock, and loads no plug-ins.
class Builder {
 public:
  // The application-wide page-load hook; a second call replaces the first.
  Builder& on_page_load(PageLoadHook hook) {
    page_load_ = hook;
    return *this;
  }

  // The application's command handler; a second call replaces the first.
  Builder& invoke_handler(CommandHandler handler) {
    handler_ = handler;
    return *this;
  }

  // Checks the context (an identifier, windows the platform's shell can give, permission
  // tables that resolve) and prepares the event loop. Takes ownership of the context. Errors
  // are returned, never thrown or printed.
  base::Result<App, std::string> build(Context context) &&;

 private:
  PageLoadHook page_load_ = nullptr;
  CommandHandler handler_ = nullptr;
};

}  // namespace shell
