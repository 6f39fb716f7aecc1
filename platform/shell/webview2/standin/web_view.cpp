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

class SettingsObject final : public Object<webview2::Settings> {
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
#undef STANDIN_SETTING

  bool value(const char* name) { return values_[name]; }

 private:
  // Every setting starts enabled, as in the runtime.
  std::map<std::string, bool> values_{{"IsScriptEnabled", true},
                                      {"IsWebMessageEnabled", true},
                                      {"AreDefaultScriptDialogsEnabled", true},
                                      {"IsStatusBarEnabled", true},
                                      {"AreDevToolsEnabled", true},
                                      {"AreDefaultContextMenusEnabled", true},
                                      {"AreHostObjectsAllowed", true},
                                      {"IsZoomControlEnabled", true},
                                      {"IsBuiltInErrorPageEnabled", true}};
};

WebViewObject::WebViewObject(Standin& standin, HWND parent)
    : Object(standin, "web-view", 0),
      settings_(new SettingsObject(standin)),
      parent_(parent),
      player_(standin, *this) {}

HRESULT WebViewObject::get_Settings(webview2::Settings** settings) {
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
    LPCWSTR script, webview2::AddScriptCompletedHandler* handler) {
  STANDIN_ON_UI_THREAD("AddScriptToExecuteOnDocumentCreated");
  if (script == nullptr) return E_INVALIDARG;
  if (gone_) return kInvalidState;
  const std::wstring id = std::to_wstring(++script_ids_);
  standin_.log({{"call", "add-script"}, {"script", utf8(script)}});
  complete(handler, id);
  return S_OK;
}

HRESULT WebViewObject::ExecuteScript(LPCWSTR script,
                                     webview2::ExecuteScriptCompletedHandler* handler) {
  STANDIN_ON_UI_THREAD("ExecuteScript");
  if (script == nullptr) return E_INVALIDARG;
  if (gone_) return kInvalidState;
  const std::string text = utf8(script);
  const std::string token = document_token_of(text);
  // The page object keeps the token it was last given, in the document it runs in.
  if (!token.empty() && !shown_.empty()) documents_[shown_.back()].token = token;
  standin_.log({{"call", "execute-script"},
                {"script", text},
                {"source", utf8(source_.c_str())},
                {"document", token}});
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
                                                     webview2::WebResourceContext context) {
  STANDIN_ON_UI_THREAD("AddWebResourceRequestedFilter");
  if (uri == nullptr) return E_INVALIDARG;
  standin_.log({{"call", "resource-filter"}, {"uri", utf8(uri)}, {"context", context}});
  filters_.push_back(uri);
  return S_OK;
}

void WebViewObject::shut_down() {
  gone_ = true;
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
  auto* request = new Request(standin_, uri);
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

void WebViewObject::commit_document(const std::wstring& uri, UINT64 id, bool error_page) {
  log_shown("commit", uri, id, error_page);
  documents_.push_back({uri, ""});
  shown_.push_back(documents_.size() - 1);
}

// The document last left at `uri`, with the token its page object held then; a new one
// when none was ever shown there.
void WebViewObject::restore_document(const std::wstring& uri, UINT64 id, bool error_page) {
  log_shown("restore", uri, id, error_page);
  for (std::size_t i = documents_.size(); i-- > 0;) {
    if (documents_[i].uri == uri) {
      shown_.push_back(i);
      return;
    }
  }
  documents_.push_back({uri, ""});
  shown_.push_back(documents_.size() - 1);
}

void WebViewObject::raise_content_loading(UINT64 id, bool error_page) {
  auto* args = new ContentLoading(standin_, error_page, id);
  loading_.invoke(this, args);
  args->Release();
}

// A success reports no error status, whatever the script gave.
void WebViewObject::raise_navigation_completed(UINT64 id, const NavigationResult& result) {
  const std::int32_t status = result.success ? 0 : result.status;
  standin_.log({{"call", "navigation-completed"},
                {"uri", utf8(source_.c_str())},
                {"id", id},
                {"success", result.success},
                {"status", status}});
  auto* args = new NavigationCompleted(standin_, result.success, status, id);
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
  if (kind == ProcessFailedKind::kBrowserProcessExited) shut_down();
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

// The controller's event, raised with the controller as its sender.
bool WebViewObject::raise_accelerator_key_pressed(UINT key) {
  auto* args = new AcceleratorKey(standin_, key, false);
  accelerators_.invoke(controller_, args);
  const bool handled = args->handled();
  args->Release();
  return handled;
}

}  // namespace webview2_standin
