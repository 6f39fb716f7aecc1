// The web view object (see web_view.h) and its settings.

#include "web_view.h"

#include <objbase.h>

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "event_args.h"

namespace webview2_standin {
namespace {

using nlohmann::json;

double now_microseconds() {
  LARGE_INTEGER counter{}, frequency{};
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double milliseconds_since_process_start() {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(now) - ticks(created)) / 1e4;  // 100 ns ticks
}

// The token a page object script was made for: its first line is "// document <token>".
std::string document_token_of(const std::string& script) {
  static constexpr std::string_view kMarker = "// document ";
  if (script.compare(0, kMarker.size(), kMarker) != 0) return {};
  const std::size_t end = script.find('\n');
  return script.substr(kMarker.size(), end == std::string::npos ? end : end - kMarker.size());
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

class SettingsObject final : public Object<shell::webview2::Settings6, shell::webview2::Settings5,
                                           shell::webview2::Settings3, shell::webview2::Settings> {
 public:
  explicit SettingsObject(Standin& standin) : Object(standin, "settings", 0) {}

#define STANDIN_SETTING(name)                                                        \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                       \
    STANDIN_ON_UI_THREAD("get_" #name);                                              \
    return hand_out(values_[#name] ? TRUE : FALSE, value);                           \
  }                                                                                  \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                        \
    STANDIN_ON_UI_THREAD("put_" #name);                                              \
    values_[#name] = value != FALSE;                                                 \
    standin_.log({{"call", "setting"}, {"name", #name}, {"value", value != FALSE}}); \
    return S_OK;                                                                     \
  }
  STANDIN_SETTING(IsScriptEnabled)
  STANDIN_SETTING(IsWebMessageEnabled)
  STANDIN_SETTING(AreDefaultScriptDialogsEnabled)
  STANDIN_SETTING(IsStatusBarEnabled)
  STANDIN_SETTING(AreDevToolsEnabled)
  STANDIN_SETTING(AreDefaultContextMenusEnabled)
  STANDIN_SETTING(AreHostObjectsAllowed)
  STANDIN_SETTING(IsZoomControlEnabled)
  STANDIN_SETTING(IsBuiltInErrorPageEnabled)
  STANDIN_SETTING(IsPinchZoomEnabled)
  STANDIN_SETTING(IsSwipeNavigationEnabled)
  STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef STANDIN_SETTING

  bool value(const char* name) { return values_[name]; }

 private:
  // Every setting starts enabled, as in the runtime; pinch zoom and swipe navigation too,
  // and IsZoomControlEnabled does not cover pinch zoom (ICoreWebView2Settings5
  // put_IsPinchZoomEnabled, ICoreWebView2Settings6 put_IsSwipeNavigationEnabled), and host
  // objects are allowed (ICoreWebView2Settings put_AreHostObjectsAllowed).
  std::map<std::string, bool> values_{{"IsScriptEnabled", true},
                                      {"IsWebMessageEnabled", true},
                                      {"AreDefaultScriptDialogsEnabled", true},
                                      {"IsStatusBarEnabled", true},
                                      {"AreDevToolsEnabled", true},
                                      {"AreDefaultContextMenusEnabled", true},
                                      {"AreHostObjectsAllowed", true},
                                      {"IsZoomControlEnabled", true},
                                      {"IsBuiltInErrorPageEnabled", true},
                                      {"IsPinchZoomEnabled", true},
                                      {"IsSwipeNavigationEnabled", true},
                                      // ICoreWebView2Settings3 put_AreBrowserAcceleratorKeysEnabled
                                      {"AreBrowserAcceleratorKeysEnabled", true}};
};

WebViewObject::WebViewObject(Standin& standin, HWND parent)
    : Object(standin, "web-view", 0),
      settings_(new SettingsObject(standin)),
      parent_(parent),
      player_(standin, *this) {}

HRESULT WebViewObject::get_Settings(shell::webview2::Settings** settings) {
  STANDIN_ON_UI_THREAD("get_Settings");
  if (settings == nullptr) return E_POINTER;
  settings_->AddRef();
  *settings = settings_;
  return S_OK;
}

HRESULT WebViewObject::get_Source(LPWSTR* uri) {
  STANDIN_ON_UI_THREAD("get_Source");
  return copy_out(source_, uri);
}

HRESULT WebViewObject::Navigate(LPCWSTR uri) {
  STANDIN_ON_UI_THREAD("Navigate");
  if (uri == nullptr) return E_INVALIDARG;
  if (gone_) return kInvalidState;
  standin_.log({{"call", "navigate"},
                {"uri", utf8(uri)},
                {"milliseconds_since_process_start", milliseconds_since_process_start()}});
  player_.start(uri);
  return S_OK;
}

HRESULT WebViewObject::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, shell::webview2::AddScriptCompletedHandler* handler) {
  STANDIN_ON_UI_THREAD("AddScriptToExecuteOnDocumentCreated");
  if (script == nullptr) return E_INVALIDARG;
  if (gone_) return kInvalidState;
  const std::wstring id = std::to_wstring(++script_ids_);
  standin_.log({{"call", "add-script"}, {"script", utf8(script)}});
  complete(handler, id);
  return S_OK;
}

HRESULT WebViewObject::ExecuteScript(LPCWSTR script,
                                     shell::webview2::ExecuteScriptCompletedHandler* handler) {
  STANDIN_ON_UI_THREAD("ExecuteScript");
  if (script == nullptr) return E_INVALIDARG;
  if (gone_) return kInvalidState;
  const std::string text = utf8(script);
  const std::string token = document_token_of(text);
  // ExecuteScript runs in the document shown now ([core] ExecuteScript). There, the first page
  // object script makes the page object; a later one reaches the same object, which keeps
  // the token it holds unless the script hands it the new one.
  const char* page_object = "";
  if (!token.empty() && !shown_.empty()) {
    Document& document = documents_[shown_.back()];
    if (!document.page_object) {
      document.page_object = true;
      document.token = token;
      page_object = "made";
    } else if (text.find("__hublot_adopt_document__") != std::string::npos) {
      document.token = token;
      page_object = "handed-over";
    } else {
      page_object = "kept";
    }
  }
  standin_.log({{"call", "execute-script"},
                {"script", text},
                {"source", utf8(source_.c_str())},
                {"document", token},
                {"page_object", page_object}});
  complete(handler, L"null");
  return S_OK;
}

HRESULT WebViewObject::Reload() {
  STANDIN_ON_UI_THREAD("Reload");
  if (gone_) return kInvalidState;
  standin_.log({{"call", "reload"}, {"uri", utf8(source_.c_str())}});
  player_.start(source_);
  return S_OK;
}

HRESULT WebViewObject::PostWebMessageAsJson(LPCWSTR json_text) {
  STANDIN_ON_UI_THREAD("PostWebMessageAsJson");
  if (json_text == nullptr) return E_INVALIDARG;
  if (gone_) return kInvalidState;
  const std::string text = utf8(json_text);
  if (!json::accept(text)) {
    standin_.log({{"call", "post-message-refused"}, {"json", text}});
    return E_INVALIDARG;
  }
  standin_.log({{"call", "post-message"}, {"json", text}});
  return S_OK;
}

HRESULT WebViewObject::AddWebResourceRequestedFilter(LPCWSTR uri,
                                                     shell::webview2::WebResourceContext context) {
  STANDIN_ON_UI_THREAD("AddWebResourceRequestedFilter");
  if (uri == nullptr) return E_INVALIDARG;
  standin_.log({{"call", "resource-filter"}, {"uri", utf8(uri)}, {"context", context}});
  filters_.push_back(uri);
  return S_OK;
}

void WebViewObject::shut_down() {
  gone_ = true;
  downloads_.clear();
  schemes_.clear();
  new_windows_.clear();
  permissions_.clear();
  menus_.clear();
  certificate_errors_.clear();
  for (const HWND popup : popups_) DestroyWindow(popup);
  popups_.clear();
  // The runtime's window goes with the web view, and the focus it held.
  if (host_ != nullptr) DestroyWindow(std::exchange(host_, nullptr));
  starting_.clear();
  loading_.clear();
  completed_.clear();
  failed_.clear();
  messages_.clear();
  requests_.clear();
  accelerators_.clear();
}

bool WebViewObject::filtered(const std::wstring& uri) const {
  for (const std::wstring& filter : filters_) {
    if (!filter.empty() && filter.back() == L'*'
            ? uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0
            : uri == filter) {
      return true;
    }
  }
  return false;
}

bool WebViewObject::error_page_enabled() const {
  return settings_->value("IsBuiltInErrorPageEnabled");
}

bool WebViewObject::setting(const char* name) const { return settings_->value(name); }

template <class Handler>
void WebViewObject::complete(Handler* handler, std::wstring result) {
  if (handler == nullptr) return;
  handler->AddRef();
  standin_.post([handler, result = std::move(result)] {
    handler->Invoke(S_OK, result.c_str());
    handler->Release();
  });
}

bool WebViewObject::raise_navigation_starting(const std::wstring& uri, UINT64 id) {
  auto* args = new NavigationStarting(standin_, uri, id);
  starting_.invoke(this, args);
  const bool cancelled = args->cancelled();
  args->Release();
  return cancelled;
}

int WebViewObject::raise_resource_requested(const std::wstring& uri) {
  auto* request = new Request(standin_, "web-resource-request", uri);
  auto* args = new ResourceRequested(standin_, request);
  requests_.invoke(this, args);
  const Response* response = args->response();
  const int status = response != nullptr ? response->status() : 0;
  standin_.log({{"call", "resource-response"},
                {"uri", utf8(uri.c_str())},
                {"status", status},
                {"bytes", response != nullptr ? response->bytes() : 0}});
  args->drop_response();
  args->Release();
  return status;
}

// The address is now the navigation's, also for an error page.
void WebViewObject::log_shown(const char* call, const std::wstring& uri, UINT64 id,
                              bool error_page) {
  source_ = uri;
  standin_.log(
      {{"call", call}, {"uri", utf8(uri.c_str())}, {"id", id}, {"error_page", error_page}});
}

void WebViewObject::show(std::size_t document, bool fresh) {
  shown_.push_back(document);
  if (fresh || history_.empty()) {
    // A new entry drops those after the current one, as a browser's history does.
    if (!history_.empty()) history_.resize(position_ + 1);
    history_.push_back(document);
    position_ = history_.size() - 1;
  } else {
    history_[position_] = document;
  }
}

void WebViewObject::commit_document(const std::wstring& uri, UINT64 id, bool error_page) {
  log_shown("commit", uri, id, error_page);
  documents_.push_back({uri, ""});
  show(documents_.size() - 1, true);
}

std::optional<std::pair<std::wstring, std::size_t>> WebViewObject::previous_entry() const {
  if (history_.empty() || position_ == 0) return std::nullopt;
  return std::pair(documents_[history_[position_ - 1]].uri, position_ - 1);
}

// Back in history: the entry's own document, from the back-forward cache, with what its page
// object held when it was left.
void WebViewObject::restore_entry(std::size_t position, UINT64 id) {
  const std::size_t document = history_.at(position);
  log_shown("restore", documents_[document].uri, id, false);
  position_ = position;
  shown_.push_back(document);
}

// The document last left at `uri`, with the token its page object held then; a new one
// when none was ever shown there.
void WebViewObject::restore_document(const std::wstring& uri, UINT64 id, bool error_page) {
  log_shown("restore", uri, id, error_page);
  for (std::size_t i = documents_.size(); i-- > 0;) {
    if (documents_[i].uri == uri) {
      show(i, true);
      return;
    }
  }
  documents_.push_back({uri, ""});
  show(documents_.size() - 1, true);
}

void WebViewObject::raise_content_loading(UINT64 id, bool error_page) {
  auto* args = new ContentLoading(standin_, error_page, id);
  loading_.invoke(this, args);
  args->Release();
}

// A success reports no error status, whatever the script gave. The HTTP status is the
// response's, 0 when there was none (ICoreWebView2NavigationCompletedEventArgs2
// get_HttpStatusCode), as for a download (WebView2Feedback #5172).
void WebViewObject::raise_navigation_completed(UINT64 id, const NavigationResult& result) {
  const std::int32_t status = result.success ? 0 : result.status;
  const int http_status = result.http_status != 0 ? result.http_status : result.success ? 200 : 0;
  standin_.log({{"call", "navigation-completed"},
                {"uri", utf8(source_.c_str())},
                {"id", id},
                {"success", result.success},
                {"status", status},
                {"http_status", http_status}});
  auto* args = new NavigationCompleted(standin_, result.success, status, http_status, id);
  completed_.invoke(this, args);
  args->Release();
}

// A browser process gone takes the web view with it: "The WebView automatically moves to
// the Closed state" (COREWEBVIEW2_PROCESS_FAILED_KIND, browser process exited).
void WebViewObject::raise_process_failed(ProcessFailedKind kind) {
  standin_.log({{"call", "process-failed"}, {"kind", static_cast<int>(kind)}});
  auto* args = new ProcessFailed(standin_, kind);
  failed_.invoke(this, args);
  args->Release();
  if (kind == ProcessFailedKind::kBrowserProcessExited) {
    standin_.session().browser_process_exited();
    standin_.browser_exited();
    shut_down();
  } else if (kind == ProcessFailedKind::kRenderProcessExited && !gone_) {
    player_.show_crash_error_page(source_, standin_.scenario().crash_error_page_after);
  }
}

// Nothing here listens to a frame's own message event, so a frame's message is heard by
// nobody, as with the runtime when no frame handler is registered (ICoreWebView2Frame2
// add_WebMessageReceived: the top-level event is the top-level document's alone).
void WebViewObject::raise_message(const step::Message& message) {
  if (message.frame || messages_.empty()) {
    standin_.log(
        {{"call", "message-unheard"}, {"source", message.source}, {"frame", message.frame}});
    return;
  }
  std::string text = message.text;
  const std::size_t count = shown_.size();
  replace_all(text, "@PREVIOUS_DOCUMENT@", count >= 2 ? documents_[shown_[count - 2]].token : "");
  replace_all(text, "@DOCUMENT@", count >= 1 ? documents_[shown_[count - 1]].token : "");
  standin_.log({{"call", "message"}, {"source", message.source}, {"bytes", text.size()}});
  auto* args = new MessageReceived(standin_, wide(message.source), wide(text));
  // The program's whole handling of the message, reply included: the figure the
  // benchmarks compare across backends.
  const double started = now_microseconds();
  messages_.invoke(this, args);
  standin_.log({{"call", "message-handled"}, {"microseconds", now_microseconds() - started}});
  args->Release();
}

// DownloadStarting: unless a handler cancels the download or takes it over (Handled), the
// runtime goes on with it and shows its own download dialog (ICoreWebView2_4
// add_DownloadStarting, ICoreWebView2DownloadStartingEventArgs put_Handled).
void WebViewObject::raise_download_starting(const std::wstring& uri) {
  auto* operation = new DownloadOperation(standin_, "download-operation", uri);
  auto* args = new DownloadStarting(standin_, operation, L"C:\\Users\\caisse\\Downloads\\fichier");
  downloads_.invoke(this, args);
  const char* outcome = args->cancelled() ? "download-cancelled"
                        : args->handled() ? "download-taken-over"
                                          : "download-default-dialog";
  standin_.log({{"call", outcome}, {"uri", utf8(uri.c_str())}, {"handlers", !downloads_.empty()}});
  args->Release();
}

// LaunchingExternalUriScheme: unless a handler cancels it, the runtime asks the user, in a
// dialog of its own, whether to open the other application (ICoreWebView2_18
// add_LaunchingExternalUriScheme, ICoreWebView2LaunchingExternalUriSchemeEventArgs
// put_Cancel: "the default dialog is not displayed" only when cancelled).
void WebViewObject::raise_launching_external_uri_scheme(const std::wstring& uri) {
  auto* args = new LaunchingExternalUriScheme(standin_, uri, L"");
  schemes_.invoke(this, args);
  standin_.log(
      {{"call", args->cancelled() ? "external-launch-cancelled" : "external-launch-prompt"},
       {"uri", utf8(uri.c_str())},
       {"handlers", !schemes_.empty()}});
  args->Release();
}

// The controller's event, raised with the controller as its sender.
bool WebViewObject::raise_accelerator_key_pressed(UINT key, bool system) {
  auto* args = new AcceleratorKey(standin_, key, false, system);
  accelerators_.invoke(controller_, args);
  const bool handled = args->handled();
  args->Release();
  return handled;
}

}  // namespace webview2_standin
