// The WebView2 application: builder, the runtime, the Win32 message loop and the declared
// windows.

#include "shell/app.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "com_callback.h"
#include "network_watch.h"
#include "runtime_loader.h"
#include "services.h"
#include "shell/backend/context_checks.h"
#include "shell/backend/invocation_router.h"
#include "shell/backend/local_pages.h"
#include "shell/backend/recovery.h"
#include "window.h"

namespace shell {

using webview2::ComPtr;

struct App::State final : webview2::WindowListener {
  State(Context owned, PermissionLayer permissions, CommandHandler handler, PageLoadHook hook)
      : context(std::move(owned)),
        local_pages(context.local_pages),
        local_pages_granted(permissions.grants_local_pages()),
        router(std::move(permissions), handler) {
    services.page_load = hook;
    services.router = &router;
    services.local_pages = &local_pages;
    services.local_pages_granted = local_pages_granted;
    services.recovery_page = recovery_page_html(context.identity.product_name);
    services.product_name = context.identity.product_name;
  }
  ~State() override { shut_down(); }

  void window_closed() override {
    if (--open_windows <= 0) PostQuitMessage(0);
  }

  void controller_lost(webview2::ShellWindow& window) override { create_controller(window); }

  void network_available() {
    for (const auto& window : windows) {
      if (window->is_open()) window->network_available();
    }
  }

  // A start-up failure: the loop ends, and run() reports it once everything is let go.
  void fail(std::string reason) {
    if (failure) return;
    failure = std::move(reason);
    PostQuitMessage(0);
  }

  // The runtime first, so that a machine without one fails before any window shows; then
  // the declared windows; the environment arrives later, through the message loop.
  base::Result<void, std::string> start() {
    auto location = webview2::find_runtime();
    if (!location) return base::Err{std::move(location).error()};
    auto loaded = webview2::Runtime::load(*location);
    if (!loaded) return base::Err{std::move(loaded).error()};
    runtime.emplace(std::move(*loaded));
    for (const WindowConfig& config : context.windows) {
      if (!config.create) continue;
      auto window = webview2::ShellWindow::open(config, context.default_icon, services, *this);
      if (!window) return base::Err{std::move(window).error()};
      windows.push_back(std::move(*window));
      ++open_windows;
    }
    if (windows.empty()) return {};
    // Without the system's network events the views still retry on their timers.
    if (auto watch = webview2::NetworkWatch::start([this] { network_available(); })) {
      network = std::move(*watch);
    }
    return runtime->create_environment(context.identity.identifier,
                                       [this](webview2::Runtime::EnvironmentResult environment) {
                                         if (!environment)
                                           return fail(std::move(environment).error());
                                         services.environment = std::move(*environment);
                                         for (const auto& window : windows)
                                           create_controller(*window);
                                       });
  }

  void create_controller(webview2::ShellWindow& window) {
    if (!window.is_open()) return;
    const auto done = webview2::make_callback<webview2::ControllerCreatedHandler>(
        [this, &window](HRESULT result, webview2::Controller* controller) -> HRESULT {
          if (FAILED(result) || controller == nullptr) {
            fail("the WebView2 runtime could not create the web view of window " +
                 std::string(window.label()) + ": " +
                 webview2::describe_hresult(FAILED(result) ? result : E_POINTER));
            return S_OK;
          }
          auto attached = window.attach_web_view(ComPtr<webview2::Controller>::retain(controller));
          if (!attached) fail(std::move(attached).error());
          return S_OK;
        });
    const HRESULT result =
        services.environment->CreateCoreWebView2Controller(window.handle(), done.get());
    if (FAILED(result)) {
      fail("the WebView2 runtime refused to create the web view of window " +
           std::string(window.label()) + ": " + webview2::describe_hresult(result));
    }
  }

  // Every runtime object goes before the environment, and the environment before the
  // engine library that made it.
  void shut_down() {
    network.reset();
    windows.clear();
    services.environment.reset();
    runtime.reset();
  }

  Context context;
  LocalPages local_pages;
  bool local_pages_granted;
  InvocationRouter router;
  webview2::Services services;
  std::optional<webview2::Runtime> runtime;
  std::vector<std::unique_ptr<webview2::ShellWindow>> windows;
  std::unique_ptr<webview2::NetworkWatch> network;
  int open_windows = 0;
  std::optional<std::string> failure;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

namespace {

[[noreturn]] void fail_setup(const std::string& reason) {
  std::fprintf(stderr, "Failed to setup app: %s\n", reason.c_str());
  std::fflush(stderr);
  std::exit(101);
}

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

int App::run(RunEventHandler on_event) && {
  State& state = *state_;
  if (on_event == nullptr) on_event = ignore_run_event;
  std::optional<std::string> failure;
  {
    Apartment apartment;
    if (FAILED(apartment.result())) {
      fail_setup("the UI thread cannot enter a single-threaded apartment: " +
                 webview2::describe_hresult(apartment.result()));
    }
    if (auto started = state.start(); !started) state.fail(std::move(started).error());
    if (!state.failure) {
      on_event(RunEvent::ready);
      // Nothing to show means nothing keeps the loop alive.
      if (state.open_windows == 0) PostQuitMessage(0);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    failure = std::move(state.failure);
    if (!failure) on_event(RunEvent::exit);
    state.shut_down();
  }
  if (failure) fail_setup(*failure);
  return 0;
}

base::Result<App, std::string> Builder::build(Context context) && {
  auto permissions = check_context(context);
  if (!permissions) return base::Err{std::move(permissions).error()};
  if (auto registered = webview2::ShellWindow::register_class(); !registered) {
    return base::Err{std::move(registered).error()};
  }
  return App(std::make_unique<App::State>(std::move(context), std::move(*permissions), handler_,
                                          page_load_));
}

}  // namespace shell
