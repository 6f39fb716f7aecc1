#include "web_view.h"

#include <utility>

#include "channel_scripts.h"
#include "url/url.h"

namespace shell::webkitgtk {
namespace {

void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  const std::string text(source);
  // Top frame only: an iframe gets neither the shim nor the relay, so it has no way to
  // reach the handler, which exists only in the relay's world.
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

std::string string_property(JSCValue* object, const char* name, bool& ok) {
  GObjectRef<JSCValue> property =
      GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!property || !jsc_value_is_string(property.get())) {
    ok = false;
    return {};
  }
  // As bytes: a command name or argument text may hold an escaped NUL character.
  GBytes* bytes = jsc_value_to_string_as_bytes(property.get());
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

void discard_evaluation(GObject* view, GAsyncResult* result, gpointer) {
  GErrorPtr error;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out());
  if (value != nullptr) g_object_unref(value);
}

}  // namespace

WebKitView::WebKitView(const WindowConfig& config, const Services& services, Window& owner)
    : label_(config.label), services_(services), owner_(owner) {
  content_ = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), kChannelHandler, kChannelWorld);
  add_script(content_.get(), page_shim_script(), nullptr);
  add_script(content_.get(), relay_script(), kChannelWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kChannelHandler;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, config.javascript);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  view_ = GObjectRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", services.web_context, "network-session",
                   config.incognito ? services.ephemeral_network_session : services.network_session,
                   "user-content-manager", content_.get(), "settings", settings, nullptr)));
  g_object_unref(settings);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
}

WebKitView::~WebKitView() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

void WebKitView::load(const std::string& address) {
  webkit_web_view_load_uri(view_.get(), address.c_str());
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
  webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      discard_evaluation, nullptr);
  return {};
}

void WebKitView::notify(PageLoadKind kind, const std::string& address) {
  if (services_.page_load == nullptr || closed_) return;
  auto parsed = url::Url::parse(address);
  // An address WebKit reports but the parser refuses cannot be judged by the hook: it
  // is not reported rather than reported as something it is not.
  if (!parsed) return;
  const PageLoadEvent event{kind, std::move(*parsed)};
  services_.page_load(*this, event);
}

// "Started" is reported at commit: the new document's address is then final (redirects
// followed) and it is the document that the finished notification will describe, which is
// what a hook judging the page needs. The earlier provisional start carries the address
// as requested, before redirects.
void WebKitView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  std::string address = uri != nullptr ? uri : "";
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->failed_uri_.clear();
      break;
    case WEBKIT_LOAD_COMMITTED:
      self->notify(PageLoadKind::started, address);
      break;
    case WEBKIT_LOAD_FINISHED:
      if (address.empty()) address = std::exchange(self->failed_uri_, std::string());
      self->notify(PageLoadKind::finished, address);
      break;
    default:
      break;
  }
}

gboolean WebKitView::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri,
                                    GError*, gpointer data) {
  static_cast<WebKitView*>(data)->failed_uri_ = failing_uri != nullptr ? failing_uri : "";
  return FALSE;  // let WebKit show its own error page
}

gboolean WebKitView::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  Reply answer{false, json_quote("The invocation is malformed")};
  if (jsc_value_is_object(value)) {
    bool ok = true;
    std::string command = string_property(value, "command", ok);
    std::string arguments = string_property(value, "args", ok);
    if (ok) {
      answer = self->services_.router->route(std::move(command), std::move(arguments), self->owner_,
                                             *self);
    }
  }
  const std::string envelope = reply_envelope(answer);
  GBytes* bytes = g_bytes_new(envelope.data(), envelope.size());
  JSCValue* text = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  return TRUE;
}

}  // namespace shell::webkitgtk
