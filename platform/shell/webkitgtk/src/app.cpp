// The WebKitGTK application: builder, event loop, declared windows and process signals.

#include "shell/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "gobject_ref.h"
#include "local_scheme.h"
#include "services.h"
#include "shell/backend/context_checks.h"
#include "shell/backend/invocation_router.h"
#include "window.h"

namespace shell {

using webkitgtk::GObjectRef;

struct App::State final : webkitgtk::WindowListener {
  State(Context owned, PermissionLayer permissions, CommandHandler handler, PageLoadHook hook)
      : context(std::move(owned)),
        local_scheme(context.local_pages, context.identity.product_name),
        local_pages_granted(permissions.grants_local_pages()),
        router(std::move(permissions), handler) {
    services.page_load = hook;
    services.router = &router;
    services.local_pages_granted = local_pages_granted;
    services.product_name = context.identity.product_name;
  }
  ~State() override {
    windows.clear();  // before the context and session they were created with
    if (loop != nullptr) g_main_loop_unref(loop);
  }

  void window_closed() override {
    if (--open_windows <= 0 && loop != nullptr) g_main_loop_quit(loop);
  }

  void close_all() {
    for (auto& window : windows) window->close();
  }

  // A view waiting to try its address again does so at once when the network comes back.
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<State*>(data);
    const bool was_available = std::exchange(self->network_available, available != FALSE);
    if (!available || was_available) return;
    for (auto& window : self->windows) {
      if (window->is_open()) window->view().network_available();
    }
  }

  // When the loop is ready: every window declared for creation, or a fatal start-up error.
  static gboolean on_ready(gpointer data) {
    auto* self = static_cast<State*>(data);
    for (const WindowConfig& config : self->context.windows) {
      if (!config.create) continue;
      auto window =
          webkitgtk::ShellWindow::open(config, self->context.default_icon, self->services, *self);
      if (!window) {
        std::fprintf(stderr, "Failed to setup app: %s\n", window.error().c_str());
        std::exit(101);
      }
      self->windows.push_back(std::move(*window));
      ++self->open_windows;
    }
    self->on_event(RunEvent::ready);
    // Nothing to show means nothing keeps the loop alive.
    if (self->open_windows == 0) g_main_loop_quit(self->loop);
    return G_SOURCE_REMOVE;
  }

  // SIGTERM, SIGINT, SIGHUP: close every window, the loop then ends as after a user close.
  static gboolean on_terminate(gpointer data) {
    static_cast<State*>(data)->close_all();
    return G_SOURCE_CONTINUE;
  }

  Context context;
  webkitgtk::LocalScheme local_scheme;
  bool local_pages_granted;
  InvocationRouter router;
  GObjectRef<WebKitWebContext> web_context;
  GObjectRef<WebKitNetworkSession> network_session;
  GObjectRef<WebKitNetworkSession> ephemeral_session;
  webkitgtk::Services services;
  std::vector<std::unique_ptr<webkitgtk::ShellWindow>> windows;
  GMainLoop* loop = nullptr;
  int open_windows = 0;
  bool network_available = true;
  RunEventHandler on_event = ignore_run_event;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

int App::run(RunEventHandler on_event) && {
  State& state = *state_;
  state.on_event = on_event != nullptr ? on_event : ignore_run_event;
  state.loop = g_main_loop_new(nullptr, FALSE);
  std::vector<guint> sources;
  sources.push_back(g_idle_add(State::on_ready, &state));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sources.push_back(g_unix_signal_add(signal, State::on_terminate, &state));
  }
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  state.network_available = g_network_monitor_get_network_available(monitor) != FALSE;
  const gulong network_handler =
      g_signal_connect(monitor, "network-changed", G_CALLBACK(State::on_network_changed), &state);
  g_main_loop_run(state.loop);
  g_signal_handler_disconnect(monitor, network_handler);
  for (const guint source : sources) {
    if (GSource* pending = g_main_context_find_source_by_id(nullptr, source)) {
      g_source_destroy(pending);
    }
  }
  state.on_event(RunEvent::exit);
  return 0;
}

base::Result<App, std::string> Builder::build(Context context) && {
  auto permissions = check_context(context);
  if (!permissions) return base::Err{std::move(permissions).error()};
  if (!gtk_init_check()) return base::Err{std::string("cannot open the display")};

  auto state = std::make_unique<App::State>(std::move(context), std::move(*permissions), handler_,
                                            page_load_);
  // Cookies and storage persist between runs, in folders of the shell's choosing keyed by
  // the application identifier; incognito windows share one ephemeral session instead.
  const std::string& id = state->context.identity.identifier;
  char* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), "webview", nullptr);
  state->network_session =
      GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data_dir, cache_dir));
  g_free(data_dir);
  g_free(cache_dir);
  for (const WindowConfig& window : state->context.windows) {
    if (window.incognito && !state->ephemeral_session) {
      state->ephemeral_session =
          GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    }
  }
  state->web_context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
  state->local_scheme.register_with(state->web_context.get());
  state->services.web_context = state->web_context.get();
  state->services.network_session = state->network_session.get();
  state->services.ephemeral_network_session = state->ephemeral_session.get();
  return App(std::move(state));
}

}  // namespace shell
