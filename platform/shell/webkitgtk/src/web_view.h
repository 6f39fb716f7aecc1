#pragma once

// One WebKit web view as the shell's WebView. It translates WebKit's load signals, its web
// process's end and its script messages into the core's view lifecycle, and carries out
// what the lifecycle asks (navigations, timers, tokens) with WebKit's own calls.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <string>

#include "glib_handles.h"
#include "services.h"
#include "shell/backend/view_lifecycle.h"
#include "shell/web_view.h"
#include "window_plan.h"

namespace shell::webkitgtk {

// What WebKit's error tells of a failed top-level load. `certificate_refused`: the engine
// refused the server's certificate for this load.
LoadFailure classify_load_failure(const GError* error, bool certificate_refused);

class WebKitView final : public WebView, private ViewEngine {
 public:
  // `owner` is the window the view is placed in; it must outlive the view.
  WebKitView(const WindowPlan& plan, const Services& services, Window& owner);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override;
  base::Result<void, std::string> evaluate_script(std::string_view script) override;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  ViewLifecycle& lifecycle() { return lifecycle_; }
  // The widget has been destroyed with its window: nothing more can run in it.
  void mark_closed();

 private:
  // ViewEngine
  void navigate(const std::string& address) override;
  void reload() override;
  base::Result<std::string, std::string> current_address() const override { return current_url(); }
  void hand_over(std::string_view token) override;
  void start_timer(std::chrono::milliseconds delay) override;
  void stop_timer() override;
  void post_task() override;
  // WebKit keeps its view when its web process goes: there is no host to make again.
  void rebuild_host() override {}

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self);
  static gboolean on_tls_errors(WebKitWebView* view, char* failing_uri,
                                GTlsCertificate* certificate, GTlsCertificateFlags errors,
                                gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_timer(gpointer self);
  static gboolean on_task(gpointer self);

  std::string label_;
  GObjectRef<WebKitUserContentManager> content_;
  GObjectRef<WebKitWebView> view_;
  bool certificate_refused_ = false;  // for the load under way
  bool history_navigation_ = false;   // the load under way goes back or forward
  MainSource timer_;
  MainSource task_;
  bool closed_ = false;
  ViewLifecycle lifecycle_;
};

}  // namespace shell::webkitgtk
