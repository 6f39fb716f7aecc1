#include "web_view.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "com_callback.h"
#include "local_origin.h"
#include "page_object.h"
#include "runtime_loader.h"
#include "shell/backend/local_origin.h"
#include "shell/backend/page_request.h"
#include "task_string.h"
#include "url/url.h"
#include "web_error.h"

namespace webview2 {
namespace {

// ExecuteScript returns once the script is handed over; its result is of no interest.
ComPtr<ExecuteScriptCompletedHandler> ignore_result() {
  return make_callback<ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; });
}

base::Result<void, std::string> check(HRESULT result, std::string_view what) {
  if (SUCCEEDED(result)) return {};
  return base::Err{"the WebView2 runtime refused to " + std::string(what) + ": " +
                   describe_hresult(result)};
}

// F5 and Ctrl+R, as in any browser: a till has no other way to get a page back by hand.
// A plain key-down event has no Alt held (those come as system keys).
bool is_reload_key(UINT key, bool control) { return key == VK_F5 || (key == 'R' && control); }

}  // namespace

WebView2View::WebView2View(const shell::WindowConfig& config, const Services& services,
                           ViewSite& site)
    : label_(config.label),
      javascript_(config.javascript),
      zoom_hotkeys_(config.zoom_hotkeys),
      services_(services),
      site_(site),
      recovery_(*this, std::string(kLocalOrigin)) {}

WebView2View::~WebView2View() {
  stop_timer();
  close();
}

base::Result<std::string, std::string> WebView2View::current_url() const {
  if (!view_) return base::Err{std::string("the web view is not open")};
  TaskString source;
  if (auto got = check(view_->get_Source(source.put()), "give its address"); !got) {
    return base::Err{std::move(got).error()};
  }
  std::string address = source.utf8();
  if (address.empty()) return base::Err{std::string("the web view has no address yet")};
  return address;
}

base::Result<void, std::string> WebView2View::evaluate_script(std::string_view script) {
  if (!view_) return base::Err{std::string("the web view is not open")};
  return check(view_->ExecuteScript(widen(script).c_str(), ignore_result().get()), "run a script");
}

base::Result<void, std::string> WebView2View::attach(ComPtr<Controller> controller,
                                                     const RECT& bounds,
                                                     const std::string& address) {
  controller_ = std::move(controller);
  if (auto got = check(controller_->get_CoreWebView2(view_.put()), "give its web view"); !got) {
    return got;
  }
  if (auto set = apply_settings(); !set) return set;
  if (auto subscribed = subscribe(); !subscribed) return subscribed;
  if (auto keys = listen_to_keys(); !keys) return keys;
  if (auto filtered =
          check(view_->AddWebResourceRequestedFilter(kLocalOriginFilter, kWebResourceAll),
                "filter the local origin");
      !filtered) {
    return filtered;
  }
  set_bounds(bounds);
  if (auto shown = check(controller_->put_IsVisible(TRUE), "show the web view"); !shown) {
    return shown;
  }
  const std::string opening = reopen_at_ ? *std::exchange(reopen_at_, std::nullopt) : address;
  return check(view_->Navigate(widen(opening).c_str()), "open " + opening);
}

// The declaration's settings; the runtime's defaults for everything else.
base::Result<void, std::string> WebView2View::apply_settings() {
  ComPtr<Settings> settings;
  if (auto got = check(view_->get_Settings(settings.put()), "give its settings"); !got) return got;
  if (auto set = check(settings->put_IsScriptEnabled(javascript_ ? TRUE : FALSE), "set scripts");
      !set) {
    return set;
  }
  if (auto set = check(settings->put_AreDevToolsEnabled(FALSE), "turn developer tools off"); !set) {
    return set;
  }
  return check(settings->put_IsZoomControlEnabled(zoom_hotkeys_ ? TRUE : FALSE), "set zoom");
}

// One event of the web view: `on` hears it, and close() removes it again.
template <class Handler, class Args>
base::Result<void, std::string> WebView2View::listen(
    HRESULT (STDMETHODCALLTYPE CoreWebView::*add)(Handler*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE CoreWebView::*remove)(EventRegistrationToken),
    HRESULT (WebView2View::*on)(Args*)) {
  const auto handler =
      make_callback<Handler>([this, on](CoreWebView*, Args* args) { return (this->*on)(args); });
  EventRegistrationToken token{};
  if (auto added = check((view_.get()->*add)(handler.get(), &token), "register an event handler");
      !added) {
    return added;
  }
  subscriptions_.push_back({remove, token});
  return {};
}

base::Result<void, std::string> WebView2View::subscribe() {
  using V = CoreWebView;
  using W = WebView2View;
  for (auto added :
       {listen(&V::add_NavigationStarting, &V::remove_NavigationStarting,
               &W::on_navigation_starting),
        listen(&V::add_ContentLoading, &V::remove_ContentLoading, &W::on_content_loading),
        listen(&V::add_NavigationCompleted, &V::remove_NavigationCompleted,
               &W::on_navigation_completed),
        listen(&V::add_WebMessageReceived, &V::remove_WebMessageReceived, &W::on_message),
        listen(&V::add_WebResourceRequested, &V::remove_WebResourceRequested,
               &W::on_resource_requested),
        listen(&V::add_ProcessFailed, &V::remove_ProcessFailed, &W::on_process_failed)}) {
    if (!added) return added;
  }
  return {};
}

void WebView2View::set_bounds(const RECT& bounds) {
  if (controller_) controller_->put_Bounds(bounds);
}

void WebView2View::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

// The controller's own event: keys it takes before the page sees them.
base::Result<void, std::string> WebView2View::listen_to_keys() {
  const auto handler = make_callback<AcceleratorKeyPressedHandler>(
      [this](Controller*, AcceleratorKeyPressedArgs* args) { return on_accelerator_key(args); });
  EventRegistrationToken token{};
  if (auto added = check(controller_->add_AcceleratorKeyPressed(handler.get(), &token),
                         "register a key handler");
      !added) {
    return added;
  }
  key_subscription_ = token;
  return {};
}

void WebView2View::close() {
  document_.revoke();
  navigations_.clear();
  if (controller_ && key_subscription_)
    controller_->remove_AcceleratorKeyPressed(*key_subscription_);
  key_subscription_.reset();
  if (view_) {
    for (const Subscription& subscription : subscriptions_) {
      (view_.get()->*subscription.remove)(subscription.token);
    }
  }
  subscriptions_.clear();
  view_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
}

void WebView2View::notify(shell::PageLoadKind kind, const std::string& address) {
  if (services_.page_load == nullptr || !view_) return;
  auto parsed = url::Url::parse(address);
  // An address the parser refuses cannot be judged by the hook: it is not reported rather
  // than reported as something it is not.
  if (!parsed) return;
  const shell::PageLoadEvent event{kind, std::move(*parsed)};
  services_.page_load(*this, event);
}

HRESULT WebView2View::on_navigation_starting(NavigationStartingArgs* args) {
  UINT64 id = 0;
  TaskString uri;
  if (SUCCEEDED(args->get_NavigationId(&id)) && SUCCEEDED(args->get_Uri(uri.put()))) {
    navigations_[id] = uri.utf8();
  }
  return S_OK;
}

// Only the document that has just committed may invoke commands from now on; its page
// object gets the token to prove it. ExecuteScript runs in the top-level document that is
// current when the script arrives: this one or a later one, whose own commit replaces the
// token again, so a document that is gone never holds the current token.
void WebView2View::hand_over_document() {
  // Only a page loaded from the network, or a granted program page of the local origin:
  // never the shell's own pages or an about: document.
  bool may_invoke = false;
  if (const auto address = current_url()) {
    const auto parsed = url::Url::parse(*address);
    may_invoke = parsed && shell::document_may_invoke(*parsed, services_.local_pages_granted);
  }
  if (!may_invoke) {
    document_.revoke();
    return;
  }
  auto token = document_.commit();
  if (!token) return;  // no document may invoke anything until the next commit
  // Not handed over: the document stays without a page object, so it invokes nothing.
  static_cast<void>(evaluate_script(page_object_script(*token)));
}

// "Started" is the commit of a top-level document (ContentLoading): its address is final
// and it is the document the finished notification will describe. The runtime's own error
// page commits too, but it is not a page loaded from the network: it gets no page object,
// and the failure is reported once, as a finished load at the failing address.
HRESULT WebView2View::on_content_loading(ContentLoadingArgs* args) {
  BOOL error_page = FALSE;
  if (FAILED(args->get_NavigationId(&committed_navigation_))) committed_navigation_ = 0;
  if (FAILED(args->get_IsErrorPage(&error_page)) || error_page) {
    document_.revoke();
    return S_OK;
  }
  hand_over_document();
  if (auto address = current_url()) {
    recovery_.committed(*address);
    notify(shell::PageLoadKind::started, *address);
  }
  return S_OK;
}

HRESULT WebView2View::on_navigation_completed(NavigationCompletedArgs* args) {
  UINT64 id = 0;
  BOOL success = FALSE;
  args->get_NavigationId(&id);
  args->get_IsSuccess(&success);
  const auto started = navigations_.find(id);
  std::string requested = started != navigations_.end() ? std::move(started->second) : "";
  if (started != navigations_.end()) navigations_.erase(started);
  if (success) {
    // A document restored from the back-forward cache completes without committing anew:
    // it still holds the token it had when it was left, long replaced. It gets a new one
    // here, and the hook hears of it as of any started page.
    const bool restored = id != committed_navigation_;
    if (restored) hand_over_document();
    auto address = current_url();
    const std::string shown = address ? *address : requested;
    if (restored) {
      recovery_.committed(shown);
      notify(shell::PageLoadKind::started, shown);
    }
    notify(shell::PageLoadKind::finished, shown);
    return S_OK;
  }
  // What shows now is no page loaded from the network.
  document_.revoke();
  notify(shell::PageLoadKind::finished, requested);
  WebErrorStatus status = kWebErrorUnknown;
  if (FAILED(args->get_WebErrorStatus(&status))) status = kWebErrorUnknown;
  if (!requested.empty()) {
    recovery_.navigation_failed(requested, classify_web_error(status), describe_web_error(status));
  }
  return S_OK;
}

// A renderer that ended or hangs: the page it showed is loaded again (a few times a minute
// at most). The browser process gone: the controller and everything in it are gone too,
// and a new controller opens where the recovery says. A frame's renderer, or a helper
// process, takes nothing of the page with it.
HRESULT WebView2View::on_process_failed(ProcessFailedArgs* args) {
  ProcessFailedKind kind = kUnknownProcessExited;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  const auto shown = current_url();
  switch (kind) {
    case kRenderProcessExited:
    case kRenderProcessUnresponsive:
      // Whatever the failed renderer was sending is not heard any more.
      document_.revoke();
      recovery_.content_crashed(shown ? *shown : "", std::chrono::steady_clock::now());
      return S_OK;
    case kBrowserProcessExited:
      document_.revoke();
      lost_at_ = shown ? *shown : "";
      post_work();
      return S_OK;
    default:
      return S_OK;
  }
}

void WebView2View::lose_controller() {
  const std::string shown = *std::exchange(lost_at_, std::nullopt);
  close();
  recovery_.content_crashed(shown, std::chrono::steady_clock::now());
  site_.controller_lost();
}

// F5 and Ctrl+R go through the recovery: on its page they try the address at once.
HRESULT WebView2View::on_accelerator_key(AcceleratorKeyPressedArgs* args) {
  KeyEventKind kind = kKeyUp;
  UINT key = 0;
  if (FAILED(args->get_KeyEventKind(&kind)) || kind != kKeyDown ||
      FAILED(args->get_VirtualKey(&key)) || !is_reload_key(key, GetKeyState(VK_CONTROL) < 0)) {
    return S_OK;
  }
  args->put_Handled(TRUE);
  PhysicalKeyStatus status{};
  // A key held down repeats: one reload for one press.
  if (SUCCEEDED(args->get_PhysicalKeyStatus(&status)) && status.was_key_down) return S_OK;
  recovery_.reload_requested();
  return S_OK;
}

void WebView2View::load(const std::string& address) {
  if (!controller_) {
    reopen_at_ = address;
    return;
  }
  deferred_load_ = address;
  post_work();
}

// One message in the queue at a time: it runs whatever is waiting when it arrives.
void WebView2View::post_work() {
  if (!std::exchange(work_posted_, true)) PostMessageW(site_.handle(), kTaskMessage, 0, 0);
}

void WebView2View::run_posted_work() {
  work_posted_ = false;
  if (lost_at_) lose_controller();
  if (!deferred_load_) return;
  const std::string address = *std::exchange(deferred_load_, std::nullopt);
  if (view_) {
    view_->Navigate(widen(address).c_str());
  } else {
    reopen_at_ = address;
  }
}

void WebView2View::reload() {
  if (view_) view_->Reload();
}

void WebView2View::start_timer(std::chrono::milliseconds delay) {
  // A timer of the same window and number replaces the previous one.
  if (site_.handle() == nullptr) return;  // closed: nothing to come back to
  SetTimer(site_.handle(), kRetryTimer, static_cast<UINT>(delay.count()), nullptr);
}

void WebView2View::stop_timer() {
  if (site_.handle() != nullptr) KillTimer(site_.handle(), kRetryTimer);
}

void WebView2View::retry_timer_fired() {
  stop_timer();  // a window timer repeats; the recovery starts a new one if it must
  recovery_.timer_fired();
}

void WebView2View::report(const std::string& line) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(services_.product_name.size()),
               services_.product_name.data(), line.c_str());
  std::fflush(stderr);
}

// Messages come from the top-level document only: the runtime raises this event for it
// alone, and no frame's own message event is listened to.
HRESULT WebView2View::on_message(WebMessageReceivedArgs* args) {
  if (!view_ || services_.router == nullptr) return S_OK;
  TaskString text;
  // A message that is not a string is not the page object's, and carries no request
  // number to answer.
  if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
  const std::u16string_view frame = text.view();
  std::shared_ptr<const void> owner(
      text.release(), [](const void* held) { CoTaskMemFree(const_cast<void*>(held)); });
  auto request = shell::PageRequest::parse(frame, std::move(owner));
  if (!request) return S_OK;
  // The sender's address is the runtime's, not the message's: a page cannot alter it.
  TaskString source;
  if (FAILED(args->get_Source(source.put()))) return S_OK;
  const std::string address = source.utf8();
  const shell::Sender sender{request->document(), address};
  const shell::Reply reply = services_.router->route(
      sender, document_, request->command(), [&request] { return request->arguments(); },
      site_.shell_window(), *this);
  if (!view_) return S_OK;  // the handler closed the window
  const std::string message = shell::page_reply_message(request->document(), request->id(), reply);
  view_->PostWebMessageAsJson(widen(message).c_str());
  return S_OK;
}

HRESULT WebView2View::on_resource_requested(WebResourceRequestedArgs* args) {
  if (!services_.environment || services_.local_pages == nullptr) return S_OK;
  ComPtr<WebResourceRequest> request;
  TaskString uri;
  if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(uri.put()))) {
    return S_OK;
  }
  ComPtr<WebResourceResponse> response = local_response(
      *services_.environment.get(), *services_.local_pages, services_.recovery_page, uri.utf8());
  if (response) args->put_Response(response.get());
  return S_OK;
}

}  // namespace webview2
