#include "web_view.h"

#include <shlwapi.h>

#include <memory>
#include <utility>

#include "com_callback.h"
#include "context_menu.h"
#include "page_object.h"
#include "runtime_loader.h"
#include "shell/backend/kiosk.h"
#include "task_string.h"

namespace shell::webview2 {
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

// The runtime's response for one answer of the local site. The stream holds its own copy:
// the runtime may read it after the event has returned.
ComPtr<WebResourceResponse> response_for(Environment& environment,
                                         const shell::LocalResponse& local) {
  ComPtr<WebResourceResponse> response;
  if (local.status != 200) {
    environment.CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
    return response;
  }
  const ComPtr<IStream> stream = ComPtr<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(local.body.data()), static_cast<UINT>(local.body.size())));
  const std::wstring headers = L"Content-Type: " + widen(local.mime_type);
  environment.CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(), response.put());
  return response;
}

}  // namespace

// A name no real site uses, as Microsoft advises for a virtual host: ".localhost" is loopback
// to the engine, so a request that escapes the resource filter (another port, plain http, a
// worker) would reach 127.0.0.1; under ".invalid" it reaches nothing.
shell::LocalOrigin local_origin() { return shell::LocalOrigin{"https", "hublot.invalid"}; }

WebView2View::WebView2View(const WindowPlan& plan, const Services& services, ViewSite& site)
    : label_(plan.label),
      javascript_(plan.javascript),
      zoom_control_(plan.zoom_control),
      services_(services),
      site_(site),
      lifecycle_(*this, site.shell_window(), *this, *services.views, plan.address) {}

WebView2View::~WebView2View() {
  lifecycle_.closed();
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
                                                     const RECT& bounds) {
  controller_ = std::move(controller);
  if (auto got = check(controller_->get_CoreWebView2(view_.put()), "give its web view"); !got) {
    return got;
  }
  if (auto set = apply_settings(); !set) return set;
  if (auto subscribed = subscribe(); !subscribed) return subscribed;
  const std::wstring filter = widen(services_.views->site->origin().href() + "/*");
  if (auto filtered = check(view_->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceAll),
                            "filter the local origin");
      !filtered) {
    return filtered;
  }
  set_bounds(bounds);
  if (auto shown = check(controller_->put_IsVisible(TRUE), "show the web view"); !shown) {
    return shown;
  }
  // At creation, and for a controller that replaces a lost one: a scanner must not type
  // into nothing until someone touches the screen.
  take_focus();
  clear_certificate_decisions();
  lifecycle_.host_ready();
  return {};
}

// The plan's settings; the runtime's defaults for everything else.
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
  if (auto set = check(settings->put_AreHostObjectsAllowed(FALSE), "turn host objects off"); !set) {
    return set;
  }
  // A till's touch screen: two fingers must not zoom the sale, nor a swipe leave it. Both
  // are on by default, and the zoom control setting does not cover pinch zoom (the
  // ICoreWebView2Settings5 and 6 reference pages); a runtime too old for them has neither.
  if (const auto settings5 = settings.query<Settings5>()) {
    settings5->put_IsPinchZoomEnabled(zoom_control_ ? TRUE : FALSE);
  }
  if (const auto settings6 = settings.query<Settings6>()) {
    settings6->put_IsSwipeNavigationEnabled(FALSE);
  }
  // A hovered link's address in a corner of the page is the browser's, not the sale's.
  if (auto set = check(settings->put_IsStatusBarEnabled(FALSE), "turn the status bar off"); !set) {
    return set;
  }
  // The runtime's menu stays: in a text field its edit entries are the cashier's only cut,
  // copy and paste on a touch screen. ContextMenuRequested takes every other entry out.
  if (auto set = check(settings->put_AreDefaultContextMenusEnabled(TRUE), "keep the edit menu");
      !set) {
    return set;
  }
  // Print, find, save, caret browsing, back and forward: none is the till's. The setting leaves
  // AcceleratorKeyPressed alone (ICoreWebView2Settings3 put_AreBrowserAcceleratorKeysEnabled),
  // so F5 and Ctrl+R still reach on_accelerator_key and reload through the lifecycle. Every
  // runtime of the minimum version has it (environment_options.h).
  const auto settings3 = settings.query<Settings3>();
  if (!settings3) {
    return base::Err{std::string("the WebView2 runtime is too old: no browser keys setting")};
  }
  if (auto set = check(settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE),
                       "turn the browser's keys off");
      !set) {
    return set;
  }
  return check(settings->put_IsZoomControlEnabled(zoom_control_ ? TRUE : FALSE), "set zoom");
}

// One event of the web view or its controller, in whichever of their interfaces declares
// it: `on` hears it, and close() removes it again.
template <class Source, class Handler, class Args>
base::Result<void, std::string> WebView2View::listen(
    const ComPtr<Source>& source,
    HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
    HRESULT (WebView2View::*on)(Args*)) {
  const auto handler =
      make_callback<Handler>([this, on](auto*, Args* args) { return (this->*on)(args); });
  EventRegistrationToken token{};
  if (auto added = check((source.get()->*add)(handler.get(), &token), "register an event handler");
      !added) {
    return added;
  }
  subscriptions_.push_back([source, remove, token] { (source.get()->*remove)(token); });
  return {};
}

base::Result<void, std::string> WebView2View::subscribe() {
  using V = CoreWebView;
  using C = Controller;
  using W = WebView2View;
  for (auto added :
       {listen(view_, &V::add_NavigationStarting, &V::remove_NavigationStarting,
               &W::on_navigation_starting),
        listen(view_, &V::add_ContentLoading, &V::remove_ContentLoading, &W::on_content_loading),
        listen(view_, &V::add_NavigationCompleted, &V::remove_NavigationCompleted,
               &W::on_navigation_completed),
        listen(view_, &V::add_WebMessageReceived, &V::remove_WebMessageReceived, &W::on_message),
        listen(view_, &V::add_WebResourceRequested, &V::remove_WebResourceRequested,
               &W::on_resource_requested),
        listen(view_, &V::add_ProcessFailed, &V::remove_ProcessFailed, &W::on_process_failed),
        // Keys the controller takes before the page sees them.
        listen(controller_, &C::add_AcceleratorKeyPressed, &C::remove_AcceleratorKeyPressed,
               &W::on_accelerator_key)}) {
    if (!added) return added;
  }
  if (auto added = subscribe_kiosk(); !added) return added;
  // What tells a download and an address the system opens from a failed navigation; a
  // runtime too old to raise them still has its failures judged by what it does say.
  if (const auto view4 = view_.query<CoreWebView4>()) {
    if (auto added = listen(view4, &CoreWebView4::add_DownloadStarting,
                            &CoreWebView4::remove_DownloadStarting, &W::on_download_starting);
        !added) {
      return added;
    }
  }
  if (const auto view18 = view_.query<CoreWebView18>()) {
    return listen(view18, &CoreWebView18::add_LaunchingExternalUriScheme,
                  &CoreWebView18::remove_LaunchingExternalUriScheme, &W::on_launching_external_uri);
  }
  return {};
}

// The runtime's own browser, each part of which would otherwise reach the cashier: another
// window, a permission prompt, a menu of browser commands, a way past a refused certificate.
// Every runtime of the minimum version has the interfaces (environment_options.h); one that
// has not gets no web view rather than a till without them.
base::Result<void, std::string> WebView2View::subscribe_kiosk() {
  using V = CoreWebView;
  using W = WebView2View;
  const auto view11 = view_.query<CoreWebView11>();
  const auto view14 = view_.query<CoreWebView14>();
  if (!view11 || !view14) {
    return base::Err{std::string("the WebView2 runtime is too old: no kiosk events")};
  }
  for (auto added :
       {listen(view_, &V::add_NewWindowRequested, &V::remove_NewWindowRequested,
               &W::on_new_window_requested),
        listen(view_, &V::add_PermissionRequested, &V::remove_PermissionRequested,
               &W::on_permission_requested),
        listen(view11, &CoreWebView11::add_ContextMenuRequested,
               &CoreWebView11::remove_ContextMenuRequested, &W::on_context_menu_requested),
        listen(view14, &CoreWebView14::add_ServerCertificateErrorDetected,
               &CoreWebView14::remove_ServerCertificateErrorDetected, &W::on_certificate_error)}) {
    if (!added) return added;
  }
  return {};
}

// Handled without a NewWindow: no window opens, and the page's window.open gets a window
// that never loads anything (ICoreWebView2NewWindowRequestedEventArgs put_Handled).
HRESULT WebView2View::on_new_window_requested(NewWindowRequestedArgs* args) {
  static_assert(!shell::kiosk::kOpensNewWindows, "another window would need a view of its own");
  args->put_Handled(TRUE);
  return S_OK;
}

// Denied by the program, so the runtime prompts nobody; not saved in the profile
// (ICoreWebView2PermissionRequestedEventArgs3 put_SavesInProfile), so the next request is
// asked of the program again. Handled keeps the runtime from asking anyone else
// (ICoreWebView2PermissionRequestedEventArgs2 put_Handled). A runtime without the third
// interface saves the denial, which denies the next request all the same.
HRESULT WebView2View::on_permission_requested(PermissionRequestedArgs* args) {
  static_assert(!shell::kiosk::kGrantsPermissions, "a granted permission would need a prompt");
  args->put_State(kPermissionStateDeny);
  const auto request = ComPtr<PermissionRequestedArgs>::retain(args);
  if (const auto args2 = request.query<PermissionRequestedArgs2>()) args2->put_Handled(TRUE);
  if (const auto args3 = request.query<PermissionRequestedArgs3>()) {
    args3->put_SavesInProfile(FALSE);
  }
  return S_OK;
}

HRESULT WebView2View::on_context_menu_requested(ContextMenuRequestedArgs* args) {
  keep_kiosk_entries(*args);
  return S_OK;
}

// Cancelled: no interstitial, and so nothing to go past; the navigation has already
// reported its failure (ICoreWebView2_14 add_ServerCertificateErrorDetected). The event comes
// for every resource; only a navigation's own address marks the navigation.
HRESULT WebView2View::on_certificate_error(ServerCertificateErrorDetectedArgs* args) {
  args->put_Action(kCertificateErrorCancel);
  TaskString uri;
  if (SUCCEEDED(args->get_RequestUri(uri.put()))) certificate_refused(uri.utf8());
  return S_OK;
}

void WebView2View::certificate_refused(const std::string& uri) {
  for (auto& [id, facts] : navigations_) {
    if (facts.uri == uri) facts.certificate_error = true;
  }
  if (last_completed_ && last_completed_->second.uri == uri) {
    last_completed_->second.certificate_error = true;
  }
}

bool WebView2View::met_certificate_error(UINT64 navigation) const {
  if (const auto found = navigations_.find(navigation); found != navigations_.end()) {
    return found->second.certificate_error;
  }
  return last_completed_ && last_completed_->first == navigation &&
         last_completed_->second.certificate_error;
}

// A decision to go past a refused certificate lives in the browser process for its whole
// life, whichever program or web view made it, and the browser process is shared by every
// program on the same data folder: none may be in force when this web view opens its page
// (ICoreWebView2_14 ClearServerCertificateErrorActions).
void WebView2View::clear_certificate_decisions() {
  const auto view14 = view_.query<CoreWebView14>();
  if (!view14) return;
  const auto report = services_.views->report;
  const auto cleared =
      make_callback<ClearServerCertificateErrorActionsHandler>([report](HRESULT result) {
        if (FAILED(result) && report) {
          report("the runtime could not clear its decisions on refused certificates: " +
                 describe_hresult(result));
        }
        return S_OK;
      });
  const HRESULT asked = view14->ClearServerCertificateErrorActions(cleared.get());
  if (FAILED(asked) && report) {
    report("the runtime could not clear its decisions on refused certificates: " +
           describe_hresult(asked));
  }
}

void WebView2View::set_bounds(const RECT& bounds) {
  if (controller_) controller_->put_Bounds(bounds);
}

void WebView2View::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView2View::take_focus() {
  if (controller_) controller_->MoveFocus(kMoveFocusProgrammatic);
}

void WebView2View::close() {
  navigations_.clear();
  last_completed_.reset();
  for (const auto& remove : subscriptions_) remove();
  subscriptions_.clear();
  view_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
}

// A navigation that starts while others are under way replaces them: theirs complete as
// failures after this start (the navigation events concept page).
HRESULT WebView2View::on_navigation_starting(NavigationStartingArgs* args) {
  UINT64 id = 0;
  TaskString uri;
  if (SUCCEEDED(args->get_NavigationId(&id)) && SUCCEEDED(args->get_Uri(uri.put()))) {
    for (auto& [other, facts] : navigations_) {
      if (other != id) facts.replaced = true;
    }
    if (last_completed_ && last_completed_->first != id) last_completed_.reset();
    // A redirect starts again with the same id.
    navigations_[id].uri = uri.utf8();
    if (renderer_lost_) navigated_since_loss_ = true;
  }
  return S_OK;
}

// The commit of a top-level document, its address final. The runtime says whether it is its
// own error page.
HRESULT WebView2View::on_content_loading(ContentLoadingArgs* args) {
  if (FAILED(args->get_NavigationId(&committed_navigation_))) committed_navigation_ = 0;
  BOOL error_page = FALSE;
  if (FAILED(args->get_IsErrorPage(&error_page))) error_page = TRUE;  // unknown: trust nothing
  const auto found = navigations_.find(committed_navigation_);
  if (found != navigations_.end()) {
    (error_page ? found->second.error_page_committed : found->second.page_committed) = true;
  }
  if (auto address = current_url()) {
    // ContentLoading says of every commit whether it is the runtime's error page: no failure
    // makes a later document at its address one (BackendTraits).
    lifecycle_.committed(
        *address,
        {.engine_error_page = error_page != FALSE,
         .certificate_error = error_page == FALSE && met_certificate_error(committed_navigation_)});
  }
  // After a renderer ended, the runtime navigates a new one to its error page by itself
  // (the ProcessFailed event args reference), a navigation no NavigationStarting announced.
  // Coming after the view's own reload had started, it replaced it: the page is lost again.
  const bool runtime_own = error_page && found == navigations_.end();
  if (runtime_own && renderer_lost_ && navigated_since_loss_) {
    renderer_lost_ = navigated_since_loss_ = false;
    lifecycle_.content_lost();
  } else if (!error_page) {
    renderer_lost_ = navigated_since_loss_ = false;
  }
  return S_OK;
}

// A successful navigation that committed no document showed one the runtime left, from its
// back-forward cache.
HRESULT WebView2View::on_navigation_completed(NavigationCompletedArgs* args) {
  UINT64 id = 0;
  BOOL success = FALSE;
  args->get_NavigationId(&id);
  args->get_IsSuccess(&success);
  const auto started = navigations_.find(id);
  NavigationFacts facts;
  if (started != navigations_.end()) {
    facts = std::move(started->second);
    navigations_.erase(started);
  }
  if (success) {
    auto address = current_url();
    const std::string shown = address ? *address : facts.uri;
    if (id != committed_navigation_) lifecycle_.restored(shown);
    lifecycle_.finished(shown);
    return S_OK;
  }
  WebErrorStatus status = kWebErrorUnknown;
  if (FAILED(args->get_WebErrorStatus(&status))) status = kWebErrorUnknown;
  if (classify_web_error(status) == shell::LoadFailure::certificate) facts.certificate_error = true;
  last_completed_.emplace(id, facts);
  if (!facts.uri.empty()) {
    lifecycle_.failed(facts.uri, classify_failure(facts, status), describe_web_error(status));
  }
  lifecycle_.finished(facts.uri);
  return S_OK;
}

// A navigation went to the system: a file to save (the runtime's own download handling
// stays), or an address it opens itself after its own prompt. Its completion says it
// failed; the page on screen stays. A download is told after its navigation completed
// (WebView2Feedback #4417): only a navigation still under way to that very address is
// marked, never a later one the page started meanwhile.
void WebView2View::handed_to_system(const std::string& uri) {
  for (auto& [id, facts] : navigations_) {
    if (facts.uri == uri) facts.handed_off = true;
  }
}

HRESULT WebView2View::on_download_starting(DownloadStartingArgs* args) {
  ComPtr<DownloadOperation> download;
  TaskString uri;
  if (SUCCEEDED(args->get_DownloadOperation(download.put())) && download &&
      SUCCEEDED(download->get_Uri(uri.put()))) {
    handed_to_system(uri.utf8());
  }
  return S_OK;
}

HRESULT WebView2View::on_launching_external_uri(LaunchingExternalUriSchemeArgs* args) {
  TaskString uri;
  if (SUCCEEDED(args->get_Uri(uri.put()))) handed_to_system(uri.utf8());
  return S_OK;
}

// A renderer that ended or hangs takes the page with it; the browser process gone takes the
// controller and everything in it. A frame's renderer, or a helper process, takes nothing of
// the page.
HRESULT WebView2View::on_process_failed(ProcessFailedArgs* args) {
  ProcessFailedKind kind = kUnknownProcessExited;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case kRenderProcessExited:
      renderer_lost_ = true;
      navigated_since_loss_ = false;
      lifecycle_.content_lost();
      return S_OK;
    case kRenderProcessUnresponsive:
      // Raised again every few seconds while the page stays hung; a page busy for a while
      // answers again by itself (the ProcessFailed event args reference).
      lifecycle_.content_unresponsive();
      return S_OK;
    case kBrowserProcessExited:
      site_.browser_process_lost();
      lifecycle_.host_lost();
      return S_OK;
    default:
      return S_OK;
  }
}

// F5 and Ctrl+R go through the lifecycle: on the recovery page they try the address at once.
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
  lifecycle_.reload_requested();
  return S_OK;
}

void WebView2View::navigate(const std::string& address) {
  if (view_) view_->Navigate(widen(address).c_str());
}

void WebView2View::reload() {
  if (view_) view_->Reload();
}

// ExecuteScript runs in the top-level document that is current when the script arrives: this
// one or a later one, whose own commit replaces the token again. A document that may invoke
// nothing gets no page object at all.
void WebView2View::hand_over(std::string_view token) {
  if (token.empty()) return;
  // Not handed over: the document stays without a page object, so it invokes nothing.
  const auto script = page_object_script(token);
  if (script) static_cast<void>(evaluate_script(*script));
}

void WebView2View::post_task() {
  if (site_.handle() != nullptr) PostMessageW(site_.handle(), kTaskMessage, 0, 0);
}

// The controller goes now, out of the event that said it was lost; the site asks for a new
// one.
void WebView2View::rebuild_host() {
  close();
  site_.controller_lost();
}

void WebView2View::start_timer(std::chrono::milliseconds delay) {
  // A timer of the same window and number replaces the previous one.
  if (site_.handle() == nullptr) return;  // closed: nothing to come back to
  SetTimer(site_.handle(), kTimer, static_cast<UINT>(delay.count()), nullptr);
}

void WebView2View::stop_timer() {
  if (site_.handle() != nullptr) KillTimer(site_.handle(), kTimer);
}

void WebView2View::timer_fired() {
  stop_timer();  // a window timer repeats; the lifecycle starts a new one if it must
  lifecycle_.timer_fired();
}

// Messages come from the top-level document only: the runtime raises this event for it
// alone, and no frame's own message event is listened to. The sender's address is the
// runtime's, not the message's: a page cannot alter it.
HRESULT WebView2View::on_message(WebMessageReceivedArgs* args) {
  if (!view_) return S_OK;
  TaskString text;
  // A message that is not a string is not the page object's, and carries no number to
  // answer.
  if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
  TaskString source;
  if (FAILED(args->get_Source(source.put()))) return S_OK;
  const std::u16string_view frame = text.view();
  std::shared_ptr<const void> owner(
      text.release(), [](const void* held) { CoTaskMemFree(const_cast<void*>(held)); });
  const auto reply =
      lifecycle_.receive(shell::FrameText::utf16(frame, std::move(owner)), source.utf8());
  if (reply && view_) view_->PostWebMessageAsJson(widen(*reply).c_str());
  return S_OK;
}

HRESULT WebView2View::on_resource_requested(WebResourceRequestedArgs* args) {
  if (!services_.environment) return S_OK;
  ComPtr<WebResourceRequest> request;
  TaskString uri;
  if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(uri.put()))) {
    return S_OK;
  }
  const auto local = services_.views->site->serve_address(uri.utf8());
  if (!local) return S_OK;  // not the local origin's: it goes its own way
  ComPtr<WebResourceResponse> response = response_for(*services_.environment.get(), *local);
  if (response) args->put_Response(response.get());
  return S_OK;
}

}  // namespace shell::webview2
