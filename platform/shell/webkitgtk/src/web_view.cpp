#include "web_view.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "channel_scripts.h"
#include "shell/arguments.h"
#include "shell/backend/local_origin.h"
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

GObjectRef<JSCValue> property(JSCValue* object, const char* name) {
  return GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
}

bool is_string(const GObjectRef<JSCValue>& value) {
  return value && jsc_value_is_string(value.get());
}

// The UTF-8 text of a string value, converted once. As bytes: a command name or argument
// text may hold an escaped NUL character.
std::string text_of(JSCValue* string) {
  GBytes* bytes = jsc_value_to_string_as_bytes(string);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// The same, left in the engine's buffer: copying a 2 MiB ticket's text costs more than
// decoding it. The view stays valid as long as the returned owner is held.
std::pair<std::string_view, std::shared_ptr<const void>> text_in_place(JSCValue* string) {
  GBytes* bytes = jsc_value_to_string_as_bytes(string);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::shared_ptr<const void> owner(bytes, [](const void* held) {
    g_bytes_unref(static_cast<GBytes*>(const_cast<void*>(held)));
  });
  return {std::string_view(data != nullptr ? data : "", size), std::move(owner)};
}

// The shim packs at most 64 members, one per top-level key; the native end does not trust
// the message shape either.
constexpr double kMaxPackedEntries = 3 * 64;
constexpr double kMaxExactCount = 9007199254740992.0;  // 2^53

base::Result<InvokeArguments, std::string> packed_shape_error() {
  return base::Err{std::string(
      "malformed invocation arguments: packed members must be [name, count, base64] triples")};
}

// The arguments of a relay message: the JSON text, and the packed members as a flat array
// of [name, count, base64] triples (see channel_scripts.cpp). When the packed texts came
// ahead in pieces, `assembled` holds them end to end and each triple gives the length of
// its text instead: [name, count, length].
base::Result<InvokeArguments, std::string> read_arguments(
    JSCValue* args, JSCValue* packed, const std::shared_ptr<const std::string>& assembled) {
  std::vector<InvokeArguments::PackedBytes> members;
  std::size_t used = 0;  // of `assembled`
  if (packed != nullptr && jsc_value_is_array(packed)) {
    const GObjectRef<JSCValue> length = property(packed, "length");
    const double entries =
        length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : -1;
    if (!(entries >= 0 && entries <= kMaxPackedEntries) ||
        static_cast<unsigned>(entries) % 3 != 0) {
      return packed_shape_error();
    }
    const auto count = static_cast<unsigned>(entries) / 3;
    members.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      const auto at = [&](unsigned offset) {
        return GObjectRef<JSCValue>::adopt(
            jsc_value_object_get_property_at_index(packed, 3 * i + offset));
      };
      const GObjectRef<JSCValue> key = at(0);
      const GObjectRef<JSCValue> count_value = at(1);
      const GObjectRef<JSCValue> text = at(2);
      const bool text_fits = assembled ? text && jsc_value_is_number(text.get()) : is_string(text);
      if (!is_string(key) || !count_value || !jsc_value_is_number(count_value.get()) ||
          !text_fits) {
        return packed_shape_error();
      }
      const double elements = jsc_value_to_double(count_value.get());
      if (!(elements >= 0 && elements <= kMaxExactCount) ||
          elements != static_cast<double>(static_cast<std::uint64_t>(elements))) {
        return packed_shape_error();
      }
      if (assembled) {
        const double size = jsc_value_to_double(text.get());
        const std::size_t left = assembled->size() - used;
        if (!(size >= 0 && size <= static_cast<double>(left)) ||
            size != static_cast<double>(static_cast<std::size_t>(size))) {
          return packed_shape_error();
        }
        const std::string_view base64 =
            std::string_view(*assembled).substr(used, static_cast<std::size_t>(size));
        used += base64.size();
        members.push_back(
            {text_of(key.get()), static_cast<std::uint64_t>(elements), base64, assembled});
      } else {
        auto [base64, owner] = text_in_place(text.get());
        members.push_back(
            {text_of(key.get()), static_cast<std::uint64_t>(elements), base64, std::move(owner)});
      }
    }
  }
  // Every piece sent ahead must belong to a member.
  if (assembled && used != assembled->size()) return packed_shape_error();
  return InvokeArguments::from_json(text_of(args), std::move(members));
}

// The sending document's token and address, as the relay signed the message; a missing
// field reads as empty, which no document is admitted with.
struct SignedBy {
  std::string document;
  std::string address;
  Sender sender() const { return Sender{document, address}; }
};

SignedBy signer_of(JSCValue* message) {
  const GObjectRef<JSCValue> document = property(message, "document");
  const GObjectRef<JSCValue> address = property(message, "address");
  return SignedBy{is_string(document) ? text_of(document.get()) : std::string(),
                  is_string(address) ? text_of(address.get()) : std::string()};
}

void discard_evaluation(GObject* view, GAsyncResult* result, gpointer) {
  GErrorPtr error;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out());
  if (value != nullptr) g_object_unref(value);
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
    // A download or a decision of the page's own: the page stays, nothing failed.
    return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
               ? LoadFailure::cancelled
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

WebKitView::WebKitView(const WindowConfig& config, const Services& services, Window& owner)
    : label_(config.label),
      services_(services),
      owner_(owner),
      recovery_(*this, std::string(kLocalOrigin)) {
  content_ = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), kChannelHandler, kChannelWorld);
  add_script(content_.get(), page_shim_script(services.local_pages_granted), nullptr);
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
  g_signal_connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   this);
}

WebKitView::~WebKitView() {
  stop_timer();
  if (deferred_load_source_ != 0) g_source_remove(deferred_load_source_);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

void WebKitView::load(const std::string& address) {
  if (closed_) return;
  // Never from inside one of WebKit's load signals: the load that is ending would report
  // its last events after the new one has started.
  deferred_load_ = address;
  if (deferred_load_source_ == 0) deferred_load_source_ = g_idle_add(on_deferred_load, this);
}

gboolean WebKitView::on_deferred_load(gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  self->deferred_load_source_ = 0;
  if (!self->closed_) webkit_web_view_load_uri(self->view_.get(), self->deferred_load_.c_str());
  return G_SOURCE_REMOVE;
}

void WebKitView::reload() {
  if (!closed_) webkit_web_view_reload(view_.get());
}

void WebKitView::start_timer(std::chrono::milliseconds delay) {
  stop_timer();
  retry_timer_ = g_timeout_add(static_cast<guint>(delay.count()), on_retry_timer, this);
}

void WebKitView::stop_timer() {
  if (retry_timer_ != 0) g_source_remove(retry_timer_);
  retry_timer_ = 0;
}

gboolean WebKitView::on_retry_timer(gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  self->retry_timer_ = 0;
  self->recovery_.timer_fired();
  return G_SOURCE_REMOVE;
}

void WebKitView::report(const std::string& line) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(services_.product_name.size()),
               services_.product_name.data(), line.c_str());
}

base::Result<std::string, std::string> WebKitView::current_url() const {
  if (closed_) return base::Err{std::string("the web view has been closed")};
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (uri == nullptr || *uri == '\0') {
    return base::Err{std::string("the web view has no address yet")};
  }
  return std::string(uri);
}

void WebKitView::mark_closed() {
  closed_ = true;
  document_.revoke();
  stop_timer();
}

// Only the document that has just committed may invoke commands from now on, and only if
// it is a page loaded from the network (or a granted local page): its relay gets the token
// to prove it; any other document's relay gets none. The script goes to the relay's world
// of the main frame's current document, which is this one or a later one (whose commit
// replaces the token again): a document that is gone never receives it.
void WebKitView::hand_over_document(const std::string& address) {
  const bool error_page = !engine_error_page_.empty() && address == engine_error_page_;
  engine_error_page_.clear();
  const auto parsed = url::Url::parse(address);
  const bool may_invoke =
      !error_page && parsed && document_may_invoke(*parsed, services_.local_pages_granted);
  std::string token;
  if (may_invoke) {
    auto committed = document_.commit();
    if (committed) token = std::move(*committed);
  } else {
    document_.revoke();
  }
  const std::string script = adopt_document_script(token);
  webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), kChannelWorld, nullptr,
                                      nullptr, discard_evaluation, nullptr);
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
      self->certificate_refused_ = false;
      self->uploads_.clear();
      break;
    case WEBKIT_LOAD_COMMITTED:
      self->uploads_.clear();
      self->hand_over_document(address);
      self->recovery_.committed(address);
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

// The signal comes for the top-level document only. A network failure shows the shell's
// recovery page instead of WebKit's; any other failure keeps WebKit's own page (or, for a
// cancelled load, the page that was there).
gboolean WebKitView::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri,
                                    GError* error, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  self->failed_uri_ = failing_uri != nullptr ? failing_uri : "";
  const LoadFailure failure = classify_load_failure(error, self->certificate_refused_);
  self->recovery_.navigation_failed(self->failed_uri_, failure,
                                    error != nullptr ? error->message : "unknown error");
  switch (failure) {
    case LoadFailure::network:
      return TRUE;
    case LoadFailure::certificate:
    case LoadFailure::other:
      self->engine_error_page_ = self->failed_uri_;
      return FALSE;
    case LoadFailure::cancelled:
      return FALSE;
  }
  return FALSE;
}

gboolean WebKitView::on_tls_errors(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags,
                                   gpointer data) {
  static_cast<WebKitView*>(data)->certificate_refused_ = true;
  return FALSE;  // refused: load-failed follows
}

void WebKitView::on_web_process_terminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->closed_) return;
  // Whatever the dead process was sending is not heard any more.
  self->document_.revoke();
  self->uploads_.clear();
  const char* uri = webkit_web_view_get_uri(view);
  self->recovery_.content_crashed(uri != nullptr ? uri : "", std::chrono::steady_clock::now());
}

// A piece of an invocation's packed texts: {chunk: call id, index, text, command, document,
// address}. The call is judged before its piece is kept, so a refused call keeps nothing.
// A document that is gone has no calls here: its late pieces touch nothing, and so can
// neither extend nor drop a call of the document that replaced it.
Reply WebKitView::receive_piece(JSCValue* message) {
  const SignedBy signer = signer_of(message);
  const bool current = document_.admits(signer.document);
  const GObjectRef<JSCValue> call = property(message, "chunk");
  const GObjectRef<JSCValue> index = property(message, "index");
  const GObjectRef<JSCValue> text = property(message, "text");
  const GObjectRef<JSCValue> command = property(message, "command");
  const bool has_call = call && jsc_value_is_number(call.get());
  const auto refuse = [&](std::string why) {
    // The call it belongs to, if any, cannot be completed any more.
    if (current && has_call) (void)uploads_.take(jsc_value_to_double(call.get()));
    return Reply{false, json_quote(why)};
  };
  if (!has_call || !index || !jsc_value_is_number(index.get()) || !is_string(text) ||
      !is_string(command)) {
    return refuse("The invocation is malformed");
  }
  auto admitted =
      services_.router->admit(signer.sender(), document_, text_of(command.get()), owner_, *this);
  if (!admitted) return refuse(std::move(admitted).error());
  GBytes* bytes = jsc_value_to_string_as_bytes(text.get());
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  auto appended = uploads_.append(jsc_value_to_double(call.get()), jsc_value_to_double(index.get()),
                                  std::string_view(data != nullptr ? data : "", size));
  g_bytes_unref(bytes);
  if (!appended) return Reply{false, json_quote(appended.error())};
  return Reply{true, "null"};
}

gboolean WebKitView::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  Reply answer{false, json_quote("The invocation is malformed")};
  const GObjectRef<JSCValue> chunk =
      jsc_value_is_object(value) ? property(value, "chunk") : GObjectRef<JSCValue>();
  if (chunk && !jsc_value_is_undefined(chunk.get())) {
    answer = self->receive_piece(value);
  } else if (jsc_value_is_object(value)) {
    const GObjectRef<JSCValue> command = property(value, "command");
    const GObjectRef<JSCValue> args = property(value, "args");
    const GObjectRef<JSCValue> packed = property(value, "packed");
    const GObjectRef<JSCValue> chunks = property(value, "chunks");
    const bool packed_absent = !packed || jsc_value_is_undefined(packed.get());
    const bool chunked = chunks && !jsc_value_is_undefined(chunks.get());
    // The pieces sent ahead leave the buffer now, whatever becomes of the call.
    std::shared_ptr<const std::string> assembled;
    bool pieces_found = !chunked;
    if (chunked && jsc_value_is_number(chunks.get())) {
      auto taken = self->uploads_.take(jsc_value_to_double(chunks.get()));
      if (taken) {
        assembled = std::move(*taken);
        pieces_found = true;
      }
    }
    if (pieces_found && is_string(command) && is_string(args) &&
        (chunked ? !packed_absent && jsc_value_is_array(packed.get())
                 : packed_absent || jsc_value_is_array(packed.get()))) {
      // Only the command name is read before admission; the arguments, which may be
      // megabytes, are taken out of the engine once the invocation is let through.
      const ArgumentsReader read = [&] {
        return read_arguments(args.get(), packed_absent ? nullptr : packed.get(), assembled);
      };
      const SignedBy signer = signer_of(value);
      answer = self->services_.router->route(signer.sender(), self->document_,
                                             text_of(command.get()), read, self->owner_, *self);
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
