// The WebKitGTK application: the builder, the GLib event loop, the engine's context and
// network sessions, and the process signals. Everything else is the core's.

#include "shell/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "glib_handles.h"
#include "local_scheme.h"
#include "services.h"
#include "shell/backend/app_core.h"
#include "window.h"
#include "window_plan.h"

namespace shell {

using webkitgtk::GObjectRef;
using webkitgtk::MainSource;
using webkitgtk::SignalConnection;

struct App::State {
  explicit State(std::unique_ptr<AppCore> app) : core(std::move(app)) {}
  ~State() { core->release_windows(); }  // before the context and sessions they were made with

  // Incognito windows share one ephemeral session, made when the first needs it.
  void start_private_session() {
    if (ephemeral_session) return;
    ephemeral_session =
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    services.ephemeral_network_session = ephemeral_session.get();
  }

  void quit() {
    if (loop) g_main_loop_quit(loop.get());
  }

  // A view waiting to try its address again does so at once when the network comes back.
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<State*>(data);
    const bool was_available = std::exchange(self->network_available, available != FALSE);
    if (available && !was_available) self->core->network_available();
  }

  // When the loop is ready: every window declared for creation, or a start-up failure.
  static gboolean on_ready(gpointer data) {
    auto* self = static_cast<State*>(data);
    self->ready.ended();
    auto opened =
        self->core->open_windows([self](const WindowConfig& config)
                                     -> base::Result<std::unique_ptr<HostedWindow>, std::string> {
          const WindowSettings settings(config);
          const webkitgtk::WindowPlan plan = webkitgtk::plan_window(settings);
          if (plan.private_session) self->start_private_session();
          return std::unique_ptr<HostedWindow>(webkitgtk::ShellWindow::open(
              plan, self->core->context().default_icon, self->services, [self] {
                if (self->core->window_closed()) self->quit();
              }));
        });
    if (!opened) {
      self->failure = std::move(opened).error();
      self->quit();
      return G_SOURCE_REMOVE;
    }
    self->on_event(RunEvent::ready);
    // Nothing to show means nothing keeps the loop alive.
    if (self->core->open_window_count() == 0) self->quit();
    return G_SOURCE_REMOVE;
  }

  // SIGTERM, SIGINT, SIGHUP: close every window, the loop then ends as after a user close.
  static gboolean on_terminate(gpointer data) {
    static_cast<State*>(data)->core->close_all();
    return G_SOURCE_CONTINUE;
  }

  std::unique_ptr<AppCore> core;
  GObjectRef<WebKitWebContext> web_context;
  GObjectRef<WebKitNetworkSession> network_session;
  GObjectRef<WebKitNetworkSession> ephemeral_session;
  webkitgtk::Services services;
  webkitgtk::MainLoopRef loop;
  MainSource ready;
  bool network_available = true;
  RunEventHandler on_event = ignore_run_event;
  std::optional<std::string> failure;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

base::Result<void, StartFailure> App::run(RunEventHandler on_event) && {
  State& state = *state_;
  state.on_event = on_event != nullptr ? on_event : ignore_run_event;
  state.loop = webkitgtk::MainLoopRef::adopt(g_main_loop_new(nullptr, FALSE));
  {
    state.ready = MainSource(g_idle_add(State::on_ready, &state));
    std::vector<MainSource> signals;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      signals.emplace_back(g_unix_signal_add(signal, State::on_terminate, &state));
    }
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    state.network_available = g_network_monitor_get_network_available(monitor) != FALSE;
    const SignalConnection network(
        monitor, g_signal_connect(monitor, "network-changed", G_CALLBACK(State::on_network_changed),
                                  &state));
    g_main_loop_run(state.loop.get());
    state.ready.remove();
  }
  if (state.failure) {
    // Whatever was made before the failure goes now, in order.
    state.core->release_windows();
    return base::Err{StartFailure{StartFailure::Cause::unknown, std::move(*state.failure)}};
  }
  state.on_event(RunEvent::exit);
  return {};
}

base::Result<App, std::string> Builder::build(Context context) && {
  auto core = AppCore::make(std::move(context), page_load_, handler_,
                            {.honoured_settings = webkitgtk::honoured_window_settings(),
                             .local_origin = webkitgtk::local_origin(),
                             // Its error page is an about:blank committed under the failed
                             // address, known only from the failure before it.
                             .engine_reports_error_pages = false});
  if (!core) return base::Err{std::move(core).error()};
  if (!gtk_init_check()) return base::Err{std::string("cannot open the display")};

  auto state = std::make_unique<App::State>(std::move(*core));
  // Cookies and storage persist between runs, in folders of the shell's choosing keyed by
  // the application identifier.
  const std::string& id = state->core->context().identity.identifier;
  const webkitgtk::GCharPtr data_dir(
      g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr));
  const webkitgtk::GCharPtr cache_dir(
      g_build_filename(g_get_user_cache_dir(), id.c_str(), "webview", nullptr));
  state->network_session = GObjectRef<WebKitNetworkSession>::adopt(
      webkit_network_session_new(data_dir.get(), cache_dir.get()));
  state->web_context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
  webkitgtk::serve_local_site(state->web_context.get(), state->core->site());
  state->services.web_context = state->web_context.get();
  state->services.network_session = state->network_session.get();
  state->services.views = &state->core->view_services();
  return App(std::move(state));
}

}  // namespace shell
