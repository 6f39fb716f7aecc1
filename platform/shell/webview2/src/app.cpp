// The WebView2 application: the builder, the Win32 message loop, and the parts that make the
// declared windows' web views: the runtime found (runtime_discovery.h), its environment's
// life (environment_life.h) and each window's controller (controller_maker.h). Everything
// else is the core's.

#include "shell/app.h"

#include <objbase.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controller_maker.h"
#include "environment_life.h"
#include "network_watch.h"
#include "runtime_discovery.h"
#include "runtime_loader.h"
#include "services.h"
#include "shell/backend/app_core.h"
#include "window.h"
#include "window_plan.h"

namespace shell {

struct App::State final : webview2::WindowListener {
  explicit State(std::unique_ptr<AppCore> app) : core(std::move(app)) {
    services.views = &core->view_services();
  }
  ~State() override { shut_down(); }

  void window_closed() override {
    if (core->window_closed()) PostQuitMessage(0);
  }

  void controller_lost(webview2::ShellWindow& window) override { controllers.attempt(window); }

  // The browser process went, and every controller with it. The next web view comes from
  // a new environment, once the old process has let go of the data folder.
  void browser_process_lost() override { environment.browser_lost(); }

  // A start-up failure: the loop ends, and run() reports it once everything is let go.
  void fail(StartFailure reason) {
    if (failure) return;
    failure = std::move(reason);
    // Only a running loop is to be ended: a quit message left in the queue would end the
    // next modal loop of this thread instead, the notice that says what happened.
    if (looping) PostQuitMessage(0);
  }

  void report(const std::string& line) const { core->view_services().report(line); }

  std::vector<webview2::ShellWindow*> shell_windows() const {
    std::vector<webview2::ShellWindow*> all;
    for (const auto& window : core->windows()) {
      all.push_back(&static_cast<webview2::ShellWindow&>(*window));
    }
    return all;
  }

  // The runtime first, so that a machine without one fails before any window shows; then
  // the declared windows; the environment arrives later, through the message loop.
  base::Result<void, StartFailure> start() {
    if (auto found = runtimes.find(); !found) return base::Err{std::move(found).error()};
    auto opened =
        core->open_windows([this](const WindowConfig& config)
                               -> base::Result<std::unique_ptr<HostedWindow>, std::string> {
          auto window = webview2::ShellWindow::open(webview2::plan_window(WindowSettings(config)),
                                                    core->context().default_icon, services, *this);
          if (!window) return base::Err{std::move(window).error()};
          return std::unique_ptr<HostedWindow>(std::move(*window));
        });
    if (!opened) return base::Err{StartFailure{StartFailure::Cause::unknown, opened.error()}};
    if (core->windows().empty()) return {};
    // Without the system's network events the views still retry on their timers.
    if (auto watch = webview2::NetworkWatch::start([this] { core->network_available(); })) {
      network = std::move(*watch);
    }
    auto asked = environment.start([this](const std::string& reason) {
      fail(StartFailure{StartFailure::Cause::unknown, reason});
    });
    if (!asked) return base::Err{StartFailure{StartFailure::Cause::unknown, asked.error()}};
    return {};
  }

  // Every runtime object goes before the environment, and the environment before the
  // engine library that made it.
  void shut_down() {
    network.reset();
    controllers.forget_windows();
    core->release_windows();
    environment.release();
    runtimes.release();
  }

  std::unique_ptr<AppCore> core;
  webview2::Services services;
  webview2::RuntimeDiscovery runtimes;
  webview2::EnvironmentLife environment{runtimes,
                                        core->context().identity.identifier,
                                        services.environment,
                                        [this](const std::string& line) { report(line); },
                                        [this] { controllers.environment_ready(); },
                                        [this] { controllers.browser_exited(); }};
  webview2::ControllerMaker controllers{environment,
                                        services.environment,
                                        [this] { return shell_windows(); },
                                        [this](const std::string& line) { report(line); },
                                        [this](StartFailure reason) { fail(std::move(reason)); },
                                        core->context().identity.product_name};
  std::unique_ptr<webview2::NetworkWatch> network;
  std::optional<StartFailure> failure;
  bool looping = false;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

namespace {

// The runtime's objects live in the apartment of the thread that made them, which must be
// single-threaded; every callback then arrives on this thread, through its message loop.
class Apartment {
 public:
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace

base::Result<void, StartFailure> App::run(RunEventHandler on_event) && {
  State& state = *state_;
  if (on_event == nullptr) on_event = ignore_run_event;
  Apartment apartment;
  if (FAILED(apartment.result())) {
    return base::Err{StartFailure{StartFailure::Cause::unknown,
                                  "the UI thread cannot enter a single-threaded apartment: " +
                                      webview2::describe_hresult(apartment.result())}};
  }
  if (auto started = state.start(); !started) state.fail(std::move(started).error());
  if (!state.failure) {
    // Windows starts the till's program again after an update restarted the machine or the
    // Restart Manager closed it (WM_ENDSESSION with ENDSESSION_CLOSEAPP), and after a crash
    // or a hang once it had run a minute: a till has nobody who knows what to restart. The
    // program takes no arguments.
    RegisterApplicationRestart(L"", 0);
    on_event(RunEvent::ready);
    // Nothing to show means nothing keeps the loop alive.
    if (state.core->open_window_count() == 0) PostQuitMessage(0);
    state.looping = true;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    state.looping = false;
  }
  if (!state.failure) on_event(RunEvent::exit);
  // Everything the runtime made goes before the apartment.
  state.shut_down();
  if (state.failure) return base::Err{std::move(*state.failure)};
  return {};
}

base::Result<App, std::string> Builder::build(Context context) && {
  auto core = AppCore::make(std::move(context), page_load_, handler_,
                            {.honoured_settings = webview2::honoured_window_settings(),
                             .local_origin = webview2::local_origin(),
                             .engine_reports_error_pages = true});
  if (!core) return base::Err{std::move(core).error()};
  if (auto registered = webview2::ShellWindow::register_class(); !registered) {
    return base::Err{std::move(registered).error()};
  }
  return App(std::make_unique<App::State>(std::move(*core)));
}

}  // namespace shell
