// The WebView2 application: the builder, the runtime and its environment, the Win32 message
// loop and the controllers of the declared windows. Everything else is the core's.

#include "shell/app.h"

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser_exit_watch.h"
#include "com_callback.h"
#include "network_watch.h"
#include "runtime_loader.h"
#include "services.h"
#include "shell/backend/app_core.h"
#include "window.h"
#include "window_plan.h"

namespace shell {

using webview2::ComPtr;

struct App::State final : webview2::WindowListener {
  explicit State(std::unique_ptr<AppCore> app) : core(std::move(app)) {
    services.views = &core->view_services();
  }
  ~State() override { shut_down(); }

  void window_closed() override {
    if (core->window_closed()) PostQuitMessage(0);
  }

  void controller_lost(webview2::ShellWindow& window) override { create_controller(window); }

  // The browser process went, and every controller with it. The next web view comes from
  // a new environment, once the old process has let go of the data folder.
  void browser_process_lost() override {
    environment_stale = true;
    browser_lost = true;
  }

  // A start-up failure: the loop ends, and run() reports it once everything is let go.
  void fail(std::string reason) {
    fail(StartFailure{StartFailure::Cause::unknown, std::move(reason)});
  }
  void fail(StartFailure reason) {
    if (failure) return;
    failure = std::move(reason);
    // Only a running loop is to be ended: a quit message left in the queue would end the
    // next modal loop of this thread instead, the notice that says what happened.
    if (looping) PostQuitMessage(0);
  }

  // Making a window's controller failed: later, the view's lifecycle tries again by itself;
  // at start a few more attempts come, and once they are spent the application cannot start.
  // Either way the next attempt starts from a new environment: "When the app retries
  // CreateCoreWebView2Controller upon failure, it is recommended that the app restarts from
  // creating a new WebView2 Environment" (the CreateCoreWebView2Controller reference).
  void controller_failed(webview2::ShellWindow& window, std::string reason) {
    environment_stale = true;
    if (window.started()) return window.lifecycle().host_failed(reason);
    if (const auto wait = window.retry_start()) {
      core->view_services().report(reason + "; next attempt in " + std::to_string(wait->count()) +
                                   " ms");
      return;
    }
    fail(std::move(reason));
  }

  // ERROR_INVALID_STATE: another program's web view holds the data folder with other options
  // (the user data folder concept page; WebView2Feedback #723, #1213), which no retry mends
  // while it runs ("The app should retry CreateCoreWebView2Controller upon failure, unless
  // the error code is HRESULT_FROM_WIN32(ERROR_INVALID_STATE)"). At start the program cannot
  // start, and says why; later the window says why and the view's lifecycle waits, longer
  // each time, before a new environment tries again.
  void data_folder_in_use(webview2::ShellWindow& window, std::string reason) {
    environment_stale = true;
    if (!window.started()) {
      return fail(
          StartFailure{StartFailure::Cause::web_view_data_folder_in_use, std::move(reason)});
    }
    window.show_without_web_view(
        L"Korvalis ne peut pas s\u2019afficher : ses donn\u00e9es sont utilis\u00e9es par un "
        L"autre programme (une autre version de Korvalis est peut-\u00eatre ouverte). "
        L"Nouvel essai dans quelques instants.");
    window.lifecycle().host_failed(reason);
  }

  // How long a lost browser process may take to end before a new environment is made all
  // the same.
  static constexpr std::chrono::seconds kBrowserExitWait{10};

  // The wait still due before a new environment after a lost browser process, or nothing.
  std::optional<std::chrono::milliseconds> browser_exit_wait() {
    if (!browser_lost || !exit_watch || !exit_watch->available() || exit_watch->exited()) {
      return std::nullopt;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!exit_wait_began) {
      exit_wait_began = now;
      core->view_services().report("waiting up to " + std::to_string(kBrowserExitWait.count()) +
                                   " s for the WebView2 browser process to end");
    }
    const auto waited = now - *exit_wait_began;
    if (waited >= kBrowserExitWait) {
      core->view_services().report("the WebView2 browser process has not ended after " +
                                   std::to_string(kBrowserExitWait.count()) +
                                   " s; making a new environment");
      return std::nullopt;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(kBrowserExitWait - waited);
  }

  // The old browser process has ended: the windows waiting for it get their web view now,
  // on a later turn of the loop (not inside the runtime's event).
  void browser_exited() {
    for (webview2::ShellWindow* window : std::exchange(waiting_for_browser_exit, {})) {
      window->ask_for_controller_after(std::chrono::milliseconds(0));
    }
  }

  // The runtime as it is installed now: found afresh each time, since an update may have
  // put a new version beside the one an earlier environment came from.
  base::Result<void, StartFailure> load_runtime() {
    auto location = webview2::find_runtime();
    if (!location) {
      const auto cause = location.error().absent ? StartFailure::Cause::web_view_runtime_missing
                         : location.error().registered
                             ? StartFailure::Cause::web_view_runtime_unusable
                             : StartFailure::Cause::unknown;
      return base::Err{StartFailure{cause, std::move(location).error().reason}};
    }
    // The same library again (a new environment after a failure, every 30 s at worst on a
    // till that runs for days) is the one already loaded.
    if (!runtimes.empty() &&
        runtimes.back().location().engine_library == location->engine_library &&
        runtimes.back().location().kind == location->kind) {
      return {};
    }
    auto loaded = webview2::Runtime::load(*location);
    if (!loaded) return base::Err{StartFailure{StartFailure::Cause::unknown, loaded.error()}};
    runtimes.push_back(std::move(*loaded));
    return {};
  }

  // The runtime first, so that a machine without one fails before any window shows; then
  // the declared windows; the environment arrives later, through the message loop.
  base::Result<void, StartFailure> start() {
    if (auto loaded = load_runtime(); !loaded) return loaded;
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
    auto asked = runtimes.back().create_environment(
        core->context().identity.identifier,
        [this](webview2::Runtime::EnvironmentResult environment) {
          if (!environment) return fail(std::move(environment).error());
          take_environment(std::move(*environment));
        });
    if (!asked) return base::Err{StartFailure{StartFailure::Cause::unknown, asked.error()}};
    return {};
  }

  void take_environment(ComPtr<webview2::Environment> environment) {
    stop_watching_versions();
    exit_watch.reset();
    services.environment = std::move(environment);
    environment_stale = false;
    browser_lost = false;
    exit_wait_began.reset();
    waiting_for_browser_exit.clear();
    exit_watch.emplace(services.environment, [this] { browser_exited(); });
    watch_versions();
    for (const auto& window : core->windows()) {
      auto& shell_window = static_cast<webview2::ShellWindow&>(*window);
      if (!shell_window.has_controller()) create_controller(shell_window);
    }
  }

  // The runtime updates itself while a till runs for days. The pages on screen stay as they
  // are ("To use the newer version ... you must create a new environment": the
  // NewBrowserVersionAvailable reference): the next web view that has to be made comes from
  // a new environment.
  void watch_versions() {
    const auto handler = webview2::make_callback<webview2::NewBrowserVersionAvailableHandler>(
        [this](webview2::Environment*, IUnknown*) -> HRESULT {
          if (!environment_stale) {
            core->view_services().report(
                "a new version of the WebView2 runtime is installed; the next web view made "
                "will use it");
          }
          environment_stale = true;
          return S_OK;
        });
    EventRegistrationToken token{};
    if (SUCCEEDED(services.environment->add_NewBrowserVersionAvailable(handler.get(), &token))) {
      version_watch = token;
    }
  }

  void stop_watching_versions() {
    if (services.environment && version_watch) {
      services.environment->remove_NewBrowserVersionAvailable(*version_watch);
    }
    version_watch.reset();
  }

  // "If a WebView2 Runtime update happens, the version associated with a WebView2
  // Environment may have been removed": after an update, or when the old environment refuses
  // a controller with ERROR_INVALID_STATE, a new environment comes first (the
  // CreateCoreWebView2Controller reference). The windows waiting for a controller get one
  // once it is there; if it cannot be made, their views wait and try again.
  void renew_environment() {
    if (renewing) return;
    renewing = true;
    core->view_services().report("making a new WebView2 environment");
    const auto failed = [this](const std::string& reason) {
      renewing = false;
      for (const auto& window : core->windows()) {
        auto& shell_window = static_cast<webview2::ShellWindow&>(*window);
        if (shell_window.is_open() && !shell_window.has_controller()) {
          controller_failed(shell_window, reason);
        }
      }
    };
    if (auto loaded = load_runtime(); !loaded) return failed(loaded.error().reason);
    auto asked = runtimes.back().create_environment(
        core->context().identity.identifier,
        [this, failed](webview2::Runtime::EnvironmentResult environment) {
          if (!environment) return failed(environment.error());
          renewing = false;
          take_environment(std::move(*environment));
        });
    if (!asked) failed(asked.error());
  }

  void create_controller(webview2::ShellWindow& window) {
    if (!window.is_open()) return;
    if (environment_stale || !services.environment) {
      if (const auto wait = browser_exit_wait()) {
        if (std::find(waiting_for_browser_exit.begin(), waiting_for_browser_exit.end(), &window) ==
            waiting_for_browser_exit.end()) {
          waiting_for_browser_exit.push_back(&window);
        }
        return window.ask_for_controller_after(*wait);
      }
      return renew_environment();
    }
    const std::string label(window.label());
    const auto done = webview2::make_callback<webview2::ControllerCreatedHandler>(
        [this, &window, label](HRESULT result, webview2::Controller* controller) -> HRESULT {
          // The window went while its web view was being made: the runtime says so from
          // inside DestroyWindow, and a close is no failure.
          if (result == E_ABORT || !window.is_open()) return S_OK;
          if (FAILED(result) || controller == nullptr) {
            std::string reason = "the WebView2 runtime could not create the web view of window " +
                                 label + ": " +
                                 webview2::describe_hresult(FAILED(result) ? result : E_POINTER);
            if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) {
              data_folder_in_use(window, std::move(reason));
            } else {
              controller_failed(window, std::move(reason));
            }
            return S_OK;
          }
          auto attached = window.attach_web_view(ComPtr<webview2::Controller>::retain(controller));
          if (!attached) controller_failed(window, std::move(attached).error());
          return S_OK;
        });
    const HRESULT result =
        services.environment->CreateCoreWebView2Controller(window.handle(), done.get());
    if (FAILED(result)) {
      controller_failed(window, "the WebView2 runtime refused to create the web view of window " +
                                    label + ": " + webview2::describe_hresult(result));
    }
  }

  // Every runtime object goes before the environment, and the environment before the
  // engine library that made it.
  void shut_down() {
    network.reset();
    waiting_for_browser_exit.clear();
    core->release_windows();
    stop_watching_versions();
    exit_watch.reset();
    services.environment.reset();
    while (!runtimes.empty()) runtimes.pop_back();  // the newest first
  }

  std::unique_ptr<AppCore> core;
  webview2::Services services;
  // Every engine library loaded: one more after each update that put a new one beside it,
  // each kept until the end, when nothing it made is left.
  std::vector<webview2::Runtime> runtimes;
  bool environment_stale = false;
  bool renewing = false;
  // The current environment's browser process was lost; since when a new environment waits
  // for it to end.
  bool browser_lost = false;
  std::optional<std::chrono::steady_clock::time_point> exit_wait_began;
  std::optional<webview2::BrowserExitWatch> exit_watch;
  std::vector<webview2::ShellWindow*> waiting_for_browser_exit;  // each until it ends
  std::optional<EventRegistrationToken> version_watch;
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
                            {webview2::honoured_window_settings(), webview2::local_origin()});
  if (!core) return base::Err{std::move(core).error()};
  if (auto registered = webview2::ShellWindow::register_class(); !registered) {
    return base::Err{std::move(registered).error()};
  }
  return App(std::make_unique<App::State>(std::move(*core)));
}

}  // namespace shell
