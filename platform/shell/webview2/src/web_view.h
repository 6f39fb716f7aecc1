#pragma once

// One WebView2 controller as the shell's WebView. It translates the runtime's navigation,
// message, resource and process events into the core's view lifecycle, and carries out what
// the lifecycle asks (navigations, timers, tokens, a new controller) with the runtime's own
// calls. Timers and deferred work go through the window that holds the view, never inside
// one of the runtime's events.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_ptr.h"
#include "services.h"
#include "shell/backend/view_lifecycle.h"
#include "shell/web_view.h"
#include "web_error.h"
#include "webview2_api.h"
#include "window_plan.h"

namespace shell::webview2 {

// The local origin this backend serves: a reserved host under https, since the runtime
// hands the resource filter http(s) requests only: https://hublot.invalid.
shell::LocalOrigin local_origin();

// What a view needs of the window that holds it.
class ViewSite {
 public:
  virtual ~ViewSite() = default;
  virtual shell::Window& shell_window() = 0;
  // The window the view's timer and deferred work go through (WM_TIMER, kTaskMessage).
  virtual HWND handle() const = 0;
  // The runtime's browser process is gone, and the controller with it: the site asks the
  // runtime for a new one and attaches it (attach).
  virtual void controller_lost() = 0;
  // Said before the view's lifecycle hears the loss: the browser process is gone.
  virtual void browser_process_lost() = 0;
};

class WebView2View final : public shell::WebView, private shell::ViewEngine {
 public:
  // Posted to the site's window, which hands it back through run_posted_work.
  static constexpr UINT kTaskMessage = WM_APP + 1;
  // The site's window timer that hands itself back through timer_fired.
  static constexpr UINT_PTR kTimer = 1;

  // `site` holds the view; it must outlive the view.
  WebView2View(const WindowPlan& plan, const Services& services, ViewSite& site);
  ~WebView2View() override;
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override;
  base::Result<void, std::string> evaluate_script(std::string_view script) override;

  // Takes the controller the runtime made for the window: settings from the plan, the
  // events, the local origin's filter, `bounds`. The lifecycle then opens what it chooses.
  base::Result<void, std::string> attach(ComPtr<Controller> controller, const RECT& bounds);
  void set_bounds(const RECT& bounds);
  void parent_moved();
  // Puts the keyboard focus in the web view: keys (and a barcode scanner, which types like a
  // keyboard) go to the page only while it has it, and the runtime never takes it itself.
  void take_focus();
  // Lets go of the controller and of every runtime object: nothing more runs in it.
  void close();
  shell::ViewLifecycle& lifecycle() { return lifecycle_; }
  bool has_controller() const { return static_cast<bool>(controller_); }

  void run_posted_work() { lifecycle_.run_task(); }
  void timer_fired();

 private:
  // shell::ViewEngine
  void navigate(const std::string& address) override;
  void reload() override;
  base::Result<std::string, std::string> current_address() const override { return current_url(); }
  void hand_over(std::string_view token) override;
  void start_timer(std::chrono::milliseconds delay) override;
  void stop_timer() override;
  void post_task() override;
  void rebuild_host() override;

  HRESULT on_accelerator_key(AcceleratorKeyPressedArgs* args);
  HRESULT on_navigation_starting(NavigationStartingArgs* args);
  HRESULT on_content_loading(ContentLoadingArgs* args);
  HRESULT on_navigation_completed(NavigationCompletedArgs* args);
  HRESULT on_message(WebMessageReceivedArgs* args);
  HRESULT on_resource_requested(WebResourceRequestedArgs* args);
  HRESULT on_process_failed(ProcessFailedArgs* args);
  HRESULT on_download_starting(DownloadStartingArgs* args);
  HRESULT on_launching_external_uri(LaunchingExternalUriSchemeArgs* args);
  // What of the runtime's own browser would reach the cashier: the kiosk's answers.
  HRESULT on_new_window_requested(NewWindowRequestedArgs* args);
  HRESULT on_permission_requested(PermissionRequestedArgs* args);
  HRESULT on_context_menu_requested(ContextMenuRequestedArgs* args);
  HRESULT on_certificate_error(ServerCertificateErrorDetectedArgs* args);
  // The navigation that went to `uri` met a certificate the runtime could not verify.
  void certificate_refused(const std::string& uri);
  bool met_certificate_error(UINT64 navigation) const;
  void clear_certificate_decisions();
  void handed_to_system(const std::string& uri);
  base::Result<void, std::string> apply_settings();
  base::Result<void, std::string> subscribe();
  base::Result<void, std::string> subscribe_kiosk();
  template <class Source, class Handler, class Args>
  base::Result<void, std::string> listen(
      const ComPtr<Source>& source,
      HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
      HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
      HRESULT (WebView2View::*on)(Args*));

  std::string label_;
  bool javascript_ = true;
  bool zoom_control_ = false;
  const Services& services_;
  ViewSite& site_;
  ComPtr<Controller> controller_;
  ComPtr<CoreWebView> view_;
  // Each removes one handler of the controller's or the web view's, added by listen().
  std::vector<std::function<void()>> subscriptions_;
  // What the runtime said of each top-level navigation under way, by its id: the completion
  // of a failed one carries no address, and says less than these.
  std::map<UINT64, NavigationFacts> navigations_;
  // The navigation that completed last, until another starts: the runtime reports a refused
  // certificate's failure before ServerCertificateErrorDetected, and may still commit for it.
  std::optional<std::pair<UINT64, NavigationFacts>> last_completed_;
  // The navigation whose document last committed (ContentLoading), 0 for none yet.
  UINT64 committed_navigation_ = 0;
  // A renderer ended, and no page has committed since: the runtime's own error page may
  // still come, and whether a navigation of the view's has started since.
  bool renderer_lost_ = false;
  bool navigated_since_loss_ = false;
  shell::ViewLifecycle lifecycle_;
};

}  // namespace shell::webview2
