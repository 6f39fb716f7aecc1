#pragma once

// One WebView2 controller as the shell's WebView: its label, address and script
// evaluation, its page-load notifications (delivered to the application's hook), its end
// of the command channel, the local pages served through the resource filter, and its way
// back to the page after a failed navigation, a crash or the loss of the runtime's browser
// process.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "com_ptr.h"
#include "services.h"
#include "shell/backend/committed_document.h"
#include "shell/context.h"
#include "shell/backend/recovery.h"
#include "shell/web_view.h"
#include "webview2_api.h"

namespace webview2 {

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
};

class WebView2View final : public shell::WebView, private shell::RecoveryHost {
 public:
  // Posted to the site's window, which hands it back through run_posted_work.
  static constexpr UINT kTaskMessage = WM_APP + 1;
  // The site's window timer that hands itself back through retry_timer_fired.
  static constexpr UINT_PTR kRetryTimer = 1;

  // `site` holds the view; it must outlive the view.
  WebView2View(const shell::WindowConfig& config, const Services& services, ViewSite& site);
  ~WebView2View() override;
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override;
  base::Result<void, std::string> evaluate_script(std::string_view script) override;

  // Takes the controller the runtime made for the window: settings from the declaration,
  // the events, the local origin's filter, `bounds`; then opens `address`, or, for a
  // controller that replaces a lost one, what the recovery chose to show.
  base::Result<void, std::string> attach(ComPtr<Controller> controller, const RECT& bounds,
                                         const std::string& address);
  void set_bounds(const RECT& bounds);
  void parent_moved();
  // Closes the controller and lets go of every runtime object: nothing more runs in it.
  void close();
  const shell::CommittedDocument& committed_document() const { return document_; }

  void run_posted_work();
  void retry_timer_fired();
  // The system says the network is back.
  void network_available() { recovery_.network_available(); }

 private:
  // shell::RecoveryHost
  void load(const std::string& address) override;
  void reload() override;
  void start_timer(std::chrono::milliseconds delay) override;
  void stop_timer() override;
  void report(const std::string& line) override;

  HRESULT on_accelerator_key(AcceleratorKeyPressedArgs* args);
  base::Result<void, std::string> listen_to_keys();
  void lose_controller();
  void post_work();
  HRESULT on_navigation_starting(NavigationStartingArgs* args);
  HRESULT on_content_loading(ContentLoadingArgs* args);
  HRESULT on_navigation_completed(NavigationCompletedArgs* args);
  HRESULT on_message(WebMessageReceivedArgs* args);
  HRESULT on_resource_requested(WebResourceRequestedArgs* args);
  HRESULT on_process_failed(ProcessFailedArgs* args);
  void notify(shell::PageLoadKind kind, const std::string& address);
  void hand_over_document();
  base::Result<void, std::string> apply_settings();
  base::Result<void, std::string> subscribe();
  template <class Handler, class Args>
  base::Result<void, std::string> listen(
      HRESULT (STDMETHODCALLTYPE CoreWebView::*add)(Handler*, EventRegistrationToken*),
      HRESULT (STDMETHODCALLTYPE CoreWebView::*remove)(EventRegistrationToken),
      HRESULT (WebView2View::*on)(Args*));

  std::string label_;
  bool javascript_ = true;
  bool zoom_hotkeys_ = false;
  const Services& services_;
  ViewSite& site_;
  ComPtr<Controller> controller_;
  std::optional<EventRegistrationToken> key_subscription_;
  ComPtr<CoreWebView> view_;
  struct Subscription {
    HRESULT (STDMETHODCALLTYPE CoreWebView::*remove)(EventRegistrationToken);
    EventRegistrationToken token;
  };
  std::vector<Subscription> subscriptions_;
  // The address each top-level navigation set out for: the completion of a failed one
  // carries none, and the hook is told the failing address.
  std::map<UINT64, std::string> navigations_;
  // The navigation whose document last committed (ContentLoading), 0 for none yet.
  UINT64 committed_navigation_ = 0;
  shell::CommittedDocument document_;  // the one document whose invocations are heard
  shell::Recovery recovery_;
  // Navigations the recovery asks for run on a later turn of the loop, never inside one of
  // the runtime's events: the navigation that is ending reports all of it first.
  std::optional<std::string> deferred_load_;
  bool work_posted_ = false;
  // The runtime's browser process is gone: the controller goes on a later turn, out of
  // the event that said so; the address shown then is where recovery starts.
  std::optional<std::string> lost_at_;
  // Where the next controller opens, when the recovery chose it while there was none.
  std::optional<std::string> reopen_at_;
};

}  // namespace webview2
