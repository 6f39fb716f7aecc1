#include "web_view.h"

#include <memory>
#include <optional>
#include <utility>

#include "channel_scripts.h"
#include "context_menu.h"
#include "key_translator.h"
#include "new_window_gesture.h"
#include "shell/backend/kiosk.h"
#include "url/url.h"

namespace shell::webkitgtk {
namespace {

using UserScriptRef =
    CountedRef<WebKitUserScript, webkit_user_script_unref, webkit_user_script_ref>;

void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  const std::string text(source);
  // Top frame only: an iframe gets neither the shim nor the relay, so it has no way to
  // reach the handler, which exists only in the relay's world.
  const UserScriptRef script = UserScriptRef::adopt(
      world == nullptr
          ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

void discard_evaluation(GObject* view, GAsyncResult* result, gpointer) {
  GErrorPtr error;
  // The script's value and any error are of no use: both go at once.
  static_cast<void>(GObjectRef<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out())));
}

void evaluate(WebKitWebView* view, std::string_view script, const char* world) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      world, nullptr, nullptr, discard_evaluation, nullptr);
}

// Whether the document that has just committed came over https with a certificate that did
// not verify: a session that ignores such errors, or one told to accept that certificate,
// lets it through. WebKit has no TLS facts for any other document.
bool committed_past_certificate_errors(WebKitWebView* view) {
  GTlsCertificate* certificate = nullptr;  // the view's
  GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
  return webkit_web_view_get_tls_info(view, &certificate, &errors) != FALSE &&
         errors != G_TLS_CERTIFICATE_NO_FLAGS;
}

// window.open: no window is made, and the page's call returns null. (A link that asks for a
// new window never gets this far: its policy decision was ignored.)
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  static_assert(!kiosk::kOpensNewWindows, "this backend makes no second view");
  return nullptr;
}

// Said at once, and by the shell rather than left to WebKit's default, so that both engines
// answer every request (location, notifications, camera and microphone, clipboard, device
// list, pointer lock, MIDI, website data, media keys...) the same way.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if constexpr (kiosk::kGrantsPermissions) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// The menu keeps what the kiosk's rule keeps where it was asked for (a right click, a long
// press); a menu left empty is not shown. (Shift+F10 and the Menu key ask WebKit for none:
// they only ever opened the key translator's own menu, see key_translator.h.)
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         gpointer) {
  return keep_kiosk_entries(menu, menu_target(hit)) ? FALSE : TRUE;
}

}  // namespace

LoadFailure classify_load_failure(const GError* error, bool certificate_refused) {
  if (certificate_refused) return LoadFailure::certificate;
  if (error == nullptr) return LoadFailure::other;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return LoadFailure::cancelled;
      case WEBKIT_NETWORK_ERROR_FAILED:
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return LoadFailure::network;
      default:
        return LoadFailure::other;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    // The response became a download: the page stays, nothing failed.
    return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
               ? LoadFailure::handed_off
               : LoadFailure::other;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        return LoadFailure::cancelled;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
      case G_IO_ERROR_FAILED:
        return LoadFailure::network;
      default:
        return LoadFailure::other;  // a missing file, a refused permission: not the network
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::network;
  if (error->domain == G_TLS_ERROR) {
    // A certificate the engine refuses is never retried into acceptance; a handshake cut
    // short is the network's doing.
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ||
                   error->code == G_TLS_ERROR_CERTIFICATE_REQUIRED
               ? LoadFailure::certificate
               : LoadFailure::network;
  }
  return LoadFailure::other;
}

WebKitView::WebKitView(const WindowPlan& plan, const Services& services, Window& owner)
    : label_(plan.label), lifecycle_(*this, owner, *this, *services.views, plan.address) {
  content_ = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), kChannelHandler, kChannelWorld);
  // Without its shim no document gets the page object, so none invokes anything.
  const auto shim =
      page_shim_script(services.views->site->origin(), services.views->local_pages_granted);
  if (shim) add_script(content_.get(), *shim, nullptr);
  add_script(content_.get(), relay_script(), kChannelWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kChannelHandler;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);

  const auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), plan.javascript);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // A horizontal swipe on a touch till must not leave the sale.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);

  view_ = GObjectRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", services.web_context, "network-session",
      plan.private_session ? services.ephemeral_network_session : services.network_session,
      "user-content-manager", content_.get(), "settings", settings.get(), nullptr)));
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   this);
  // What of the engine's browser the kiosk lets through (shell/backend/kiosk.h); the
  // handlers hold nothing of the view's.
  g_signal_connect(view_.get(), "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view_.get(), "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(on_context_menu), nullptr);
  quiet_key_translator(view_.get());
}

WebKitView::~WebKitView() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

void WebKitView::mark_closed() {
  closed_ = true;
  lifecycle_.closed();
}

base::Result<std::string, std::string> WebKitView::current_url() const {
  if (closed_) return base::Err{std::string("the web view has been closed")};
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (uri == nullptr || *uri == '\0') {
    return base::Err{std::string("the web view has no address yet")};
  }
  return std::string(uri);
}

base::Result<void, std::string> WebKitView::evaluate_script(std::string_view script) {
  if (closed_) return base::Err{std::string("the web view has been closed")};
  evaluate(view_.get(), script, nullptr);
  return {};
}

void WebKitView::navigate(const std::string& address) {
  if (!closed_) webkit_web_view_load_uri(view_.get(), address.c_str());
}

void WebKitView::reload() {
  if (!closed_) webkit_web_view_reload(view_.get());
}

// The script goes to the relay's world of the main frame's current document, which is this
// one or a later one (whose commit replaces the token again): a document that is gone never
// receives it.
void WebKitView::hand_over(std::string_view token) {
  if (closed_) return;
  // Not handed over: the relay keeps the document's messages, unsent.
  const auto script = adopt_document_script(token);
  if (script) evaluate(view_.get(), *script, kChannelWorld);
}

void WebKitView::start_timer(std::chrono::milliseconds delay) {
  timer_ = MainSource(g_timeout_add(static_cast<guint>(delay.count()), on_timer, this));
}

void WebKitView::stop_timer() { timer_.remove(); }

gboolean WebKitView::on_timer(gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  self->timer_.ended();
  self->lifecycle_.timer_fired();
  return G_SOURCE_REMOVE;
}

// Deferred work runs as soon as the engine's current event is over, not when the loop has
// nothing else to do: at the default idle priority the first page would wait for the
// window's first frames to be laid out and drawn (about 100 ms at start).
void WebKitView::post_task() {
  if (!task_) {
    task_ = MainSource(g_idle_add_full(G_PRIORITY_DEFAULT, on_task, this, nullptr));
  }
}

gboolean WebKitView::on_task(gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  self->task_.ended();
  self->lifecycle_.run_task();
  return G_SOURCE_REMOVE;
}

// "Started" is reported at commit: the new document's address is then final (redirects
// followed) and it is the document that the finished notification will describe. WebKit's
// own error page is an about:blank committed under the failed address; the lifecycle knows
// it from the failure that came first.
void WebKitView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  std::string address = uri != nullptr ? uri : "";
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->certificate_refused_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      self->lifecycle_.committed(address,
                                 {.from_history = std::exchange(self->history_navigation_, false),
                                  .certificate_error = committed_past_certificate_errors(view)});
      break;
    case WEBKIT_LOAD_FINISHED:
      self->history_navigation_ = false;
      // After a failure WebKit reports no address here.
      self->lifecycle_.finished(address.empty() ? std::nullopt : std::optional(address));
      break;
    default:
      break;
  }
}

// A link to an address the engine does not show (mailto:, tel:, a payment terminal's own
// scheme) goes to the desktop's handler for it, and no navigation starts: WebKit would put
// its "cannot be shown" page in place of the till's page. A link that asks for a window of
// its own (target=_blank, a middle click, Shift+click, Ctrl+click) to an address the engine
// shows opens nothing, and the page stays as it is.
gboolean WebKitView::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* self = static_cast<WebKitView*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto address = url::Url::parse(uri != nullptr ? uri : "");
  if (!address || self->lifecycle_.shown_by_engine(*address)) {
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                            asks_for_new_window(webkit_navigation_action_get_mouse_button(action),
                                                webkit_navigation_action_get_modifiers(action));
    if (new_window && !kiosk::kOpensNewWindows) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // Back or forward: WebKit may show the document it left (its back-forward cache), with
    // a commit of its own.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
      self->history_navigation_ = true;
    }
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  gtk_show_uri(root != nullptr ? GTK_WINDOW(root) : nullptr, uri, GDK_CURRENT_TIME);
  self->lifecycle_.failed(uri, LoadFailure::handed_off, "");
  return TRUE;
}

// The signal comes for the top-level document only. WebKit shows its own error page unless
// the handler says it has dealt with the failure.
gboolean WebKitView::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri,
                                    GError* error, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  const FailureScreen screen =
      self->lifecycle_.failed(failing_uri != nullptr ? failing_uri : "",
                              classify_load_failure(error, self->certificate_refused_),
                              error != nullptr ? error->message : "unknown error");
  return screen == FailureScreen::engine_page ? FALSE : TRUE;
}

gboolean WebKitView::on_tls_errors(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags,
                                   gpointer data) {
  static_cast<WebKitView*>(data)->certificate_refused_ = true;
  return FALSE;  // refused: load-failed follows
}

void WebKitView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->closed_) return;
  self->lifecycle_.content_lost();
}

// The relay posts one string per message. Its UTF-8 bytes are read once and left in the
// engine's buffer: copying a 2 MiB ticket's text costs more than decoding it.
gboolean WebKitView::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  std::optional<std::string> answer;
  if (jsc_value_is_string(value)) {
    auto bytes =
        std::make_shared<const GBytesRef>(GBytesRef::adopt(jsc_value_to_string_as_bytes(value)));
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes->get(), &size));
    std::shared_ptr<const void> owner = std::move(bytes);
    answer = self->lifecycle_.receive(
        FrameText::utf8(std::string_view(text != nullptr ? text : "", size), std::move(owner)),
        std::nullopt);
  }
  JSCContext* context = jsc_value_get_context(value);
  GObjectRef<JSCValue> returned;
  if (answer) {
    const auto bytes = GBytesRef::adopt(g_bytes_new(answer->data(), answer->size()));
    returned = GObjectRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
  } else {
    returned = GObjectRef<JSCValue>::adopt(jsc_value_new_null(context));
  }
  webkit_script_message_reply_return_value(reply, returned.get());
  return TRUE;
}

}  // namespace shell::webkitgtk
