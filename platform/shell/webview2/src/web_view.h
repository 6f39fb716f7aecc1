#pragma once

// One WebView2 controller as the shell's WebView: its label, address and script
// evaluation, its page-load notifications (delivered to the application's hook), its end
// of the command channel, and the local pages served through the resource filter.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "com_ptr.h"
#include "services.h"
#include "shell/committed_document.h"
#include "shell/context.h"
#include "shell/web_view.h"
#include "webview2_api.h"

namespace webview2 {

class WebView2View final : public shell::WebView {
 public:
  // `owner` is the window the view is placed in; it must outlive the view.
  WebView2View(const shell::WindowConfig& config, const Services& services, shell::Window& owner);
  ~WebView2View() override;
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override;
  base::Result<void, std::string> evaluate_script(std::string_view script) override;

  // Takes the controller the runtime made for the window: settings from the declaration,
  // the events, the local origin's filter, `bounds`; then opens `address`.
  base::Result<void, std::string> attach(ComPtr<Controller> controller, const RECT& bounds,
                                         const std::string& address);
  void set_bounds(const RECT& bounds);
  void parent_moved();
  // Closes the controller and lets go of every runtime object: nothing more runs in it.
  void close();
  const shell::CommittedDocument& committed_document() const { return document_; }

 private:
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
  shell::Window& owner_;
  ComPtr<Controller> controller_;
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
};

}  // namespace webview2
