#pragma once

// One WebKit web view as the shell's WebView: its label, address and script evaluation,
// its page-load notifications (delivered to the application's hook), its end of the
// command channel, and its way back to the page after a failed load or a crash.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <string>

#include "gobject_ref.h"
#include "services.h"
#include "shell/backend/chunked_uploads.h"
#include "shell/backend/committed_document.h"
#include "shell/context.h"
#include "shell/backend/invocation_router.h"
#include "shell/backend/recovery.h"
#include "shell/web_view.h"

namespace shell::webkitgtk {

// What WebKit's error tells of a failed top-level load. `certificate_refused`: the engine
// refused the server's certificate for this load.
LoadFailure classify_load_failure(const GError* error, bool certificate_refused);

class WebKitView final : public WebView, private RecoveryHost {
 public:
  // `owner` is the window the view is placed in; it must outlive the view.
  WebKitView(const WindowConfig& config, const Services& services, Window& owner);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override;
  base::Result<void, std::string> evaluate_script(std::string_view script) override;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  void load(const std::string& address) override;
  // The system reports that the network is available again.
  void network_available() { recovery_.network_available(); }
  // The user asked for a reload (F5, Ctrl+R).
  void reload_requested() { recovery_.reload_requested(); }
  // The widget has been destroyed with its window: nothing more can run in it.
  void mark_closed();
  // Invocations whose pieces have begun to arrive but whose final message has not.
  std::size_t pending_uploads() const { return uploads_.pending_calls(); }
  std::uint64_t pieces_accepted() const { return uploads_.pieces_accepted(); }
  const CommittedDocument& committed_document() const { return document_; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self);
  static gboolean on_tls_errors(WebKitWebView* view, char* failing_uri,
                                GTlsCertificate* certificate, GTlsCertificateFlags errors,
                                gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void notify(PageLoadKind kind, const std::string& address);
  void hand_over_document(const std::string& address);

  // RecoveryHost
  void reload() override;
  void start_timer(std::chrono::milliseconds delay) override;
  void stop_timer() override;
  void report(const std::string& line) override;
  static gboolean on_retry_timer(gpointer self);
  static gboolean on_deferred_load(gpointer self);
  Reply receive_piece(JSCValue* message);

  std::string label_;
  const Services& services_;
  Window& owner_;
  GObjectRef<WebKitUserContentManager> content_;
  GObjectRef<WebKitWebView> view_;
  std::string failed_uri_;  // WebKit reports no address in the finished event after a failure
  // The engine shows its own error page for this failed address: that document, an
  // about:blank under the failed address, gets no token.
  std::string engine_error_page_;
  bool certificate_refused_ = false;  // for the load under way
  Recovery recovery_;
  guint retry_timer_ = 0;
  guint deferred_load_source_ = 0;
  std::string deferred_load_;
  CommittedDocument document_;  // the one document whose invocations are heard
  ChunkedUploads uploads_;      // dropped whenever a new document starts or commits
  bool closed_ = false;
};

}  // namespace shell::webkitgtk
