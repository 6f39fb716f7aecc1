// The stand-in's runtime objects: environment, controller, web view, settings, and the
// event arguments it hands to the program's handlers.

#include <objbase.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin.h"

namespace webview2_standin {
namespace {

using nlohmann::json;
using namespace webview2;

// A handler the program registered, held with one reference of ours until removed.
template <class Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    handler->AddRef();
    token->value = ++last_token_;
    entries_.emplace(token->value, handler);
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    const auto found = entries_.find(token.value);
    if (found != entries_.end()) {
      found->second->Release();
      entries_.erase(found);
    }
    return S_OK;
  }
  void clear() {
    for (auto& [token, handler] : entries_) handler->Release();
    entries_.clear();
  }
  bool empty() const { return entries_.empty(); }
  template <class Sender, class Args>
  void invoke(Sender* sender, Args* args) {
    // A handler may remove itself while running: call a snapshot.
    std::vector<Handler*> snapshot;
    for (auto& [token, handler] : entries_) {
      handler->AddRef();
      snapshot.push_back(handler);
    }
    for (Handler* handler : snapshot) {
      handler->Invoke(sender, args);
      handler->Release();
    }
  }

 private:
  std::int64_t last_token_ = 0;
  std::map<std::int64_t, Handler*> entries_;
};

class NavigationStarting final : public Object<NavigationStartingArgs> {
 public:
  NavigationStarting(Standin& standin, std::wstring uri, UINT64 id)
      : Object(standin, "navigation-starting-args", 1), uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STANDIN_ON_UI_THREAD("get_Uri");
    return copy_out(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    STANDIN_ON_UI_THREAD("put_Cancel");
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_ON_UI_THREAD("get_NavigationId");
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  UINT64 id_;
  bool cancel_ = false;
};

class ContentLoading final : public Object<ContentLoadingArgs> {
 public:
  ContentLoading(Standin& standin, bool error_page, UINT64 id)
      : Object(standin, "content-loading-args", 1), error_page_(error_page), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    STANDIN_ON_UI_THREAD("get_IsErrorPage");
    if (error_page == nullptr) return E_POINTER;
    *error_page = error_page_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_ON_UI_THREAD("get_NavigationId");
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  bool error_page_;
  UINT64 id_;
};

class NavigationCompleted final : public Object<NavigationCompletedArgs> {
 public:
  NavigationCompleted(Standin& standin, bool success, std::int32_t status, UINT64 id)
      : Object(standin, "navigation-completed-args", 1),
        success_(success),
        status_(status),
        id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    STANDIN_ON_UI_THREAD("get_IsSuccess");
    if (success == nullptr) return E_POINTER;
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* status) override {
    STANDIN_ON_UI_THREAD("get_WebErrorStatus");
    if (status == nullptr) return E_POINTER;
    *status = static_cast<WebErrorStatus>(status_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_ON_UI_THREAD("get_NavigationId");
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  bool success_;
  std::int32_t status_;
  UINT64 id_;
};

class MessageReceived final : public Object<WebMessageReceivedArgs> {
 public:
  // The string form is worked out here, before the program is called: the runtime has it
  // at hand, and the program's handling is what the log times.
  MessageReceived(Standin& standin, std::wstring source, std::wstring json_text)
      : Object(standin, "web-message-args", 1),
        source_(std::move(source)),
        json_(std::move(json_text)) {
    const json value = json::parse(utf8(json_.c_str()));
    if (value.is_string()) text_ = wide(value.get<std::string>());
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    STANDIN_ON_UI_THREAD("get_Source");
    return copy_out(source_, source);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json_text) override {
    STANDIN_ON_UI_THREAD("get_WebMessageAsJson");
    return copy_out(json_, json_text);
  }
  // Fails for anything but a string message, as the runtime does.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    STANDIN_ON_UI_THREAD("TryGetWebMessageAsString");
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    if (!text_) return E_INVALIDARG;
    return copy_out(*text_, text);
  }

 private:
  std::wstring source_;
  std::wstring json_;
  std::optional<std::wstring> text_;  // when the message is a string
};

class ProcessFailed final : public Object<ProcessFailedArgs> {
 public:
  ProcessFailed(Standin& standin, std::int32_t kind)
      : Object(standin, "process-failed-args", 1), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
    STANDIN_ON_UI_THREAD("get_ProcessFailedKind");
    if (kind == nullptr) return E_POINTER;
    *kind = static_cast<ProcessFailedKind>(kind_);
    return S_OK;
  }

 private:
  std::int32_t kind_;
};

class AcceleratorKey final : public Object<AcceleratorKeyPressedArgs> {
 public:
  AcceleratorKey(Standin& standin, UINT key, bool repeated)
      : Object(standin, "accelerator-key-args", 1), key_(key), repeated_(repeated) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* kind) override {
    STANDIN_ON_UI_THREAD("get_KeyEventKind");
    if (kind == nullptr) return E_POINTER;
    *kind = kKeyDown;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    STANDIN_ON_UI_THREAD("get_VirtualKey");
    if (key == nullptr) return E_POINTER;
    *key = key_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(PhysicalKeyStatus* status) override {
    STANDIN_ON_UI_THREAD("get_PhysicalKeyStatus");
    if (status == nullptr) return E_POINTER;
    *status = PhysicalKeyStatus{1, 0, FALSE, FALSE, repeated_ ? TRUE : FALSE, FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    STANDIN_ON_UI_THREAD("put_Handled");
    handled_ = handled != FALSE;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  UINT key_;
  bool repeated_;
  bool handled_ = false;
};

class Response final : public Object<WebResourceResponse> {
 public:
  Response(Standin& standin, int status, std::size_t bytes)
      : Object(standin, "web-resource-response", 1), status_(status), bytes_(bytes) {}
  int status() const { return status_; }
  std::size_t bytes() const { return bytes_; }

 private:
  int status_;
  std::size_t bytes_;
};

class Request final : public Object<WebResourceRequest> {
 public:
  Request(Standin& standin, std::wstring uri)
      : Object(standin, "web-resource-request", 0), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STANDIN_ON_UI_THREAD("get_Uri");
    return copy_out(uri_, uri);
  }

 private:
  std::wstring uri_;
};

class ResourceRequested final : public Object<WebResourceRequestedArgs> {
 public:
  ResourceRequested(Standin& standin, Request* request)
      : Object(standin, "web-resource-requested-args", 1), request_(request) {}
  HRESULT STDMETHODCALLTYPE get_Request(WebResourceRequest** request) override {
    STANDIN_ON_UI_THREAD("get_Request");
    if (request == nullptr) return E_POINTER;
    request_->AddRef();
    *request = request_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(WebResourceResponse* response) override {
    STANDIN_ON_UI_THREAD("put_Response");
    if (response != nullptr) response->AddRef();
    if (response_ != nullptr) response_->Release();
    response_ = response;
    return S_OK;
  }
  // Our own responses are the only ones that can come back.
  Response* response() const { return static_cast<Response*>(response_); }
  void drop_response() {
    if (response_ != nullptr) std::exchange(response_, nullptr)->Release();
  }

 private:
  Request* request_;
  WebResourceResponse* response_ = nullptr;
};

class SettingsObject final : public Object<Settings> {
 public:
  explicit SettingsObject(Standin& standin) : Object(standin, "settings", 0) {}

#define STANDIN_SETTING(name)                                                        \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                       \
    STANDIN_ON_UI_THREAD("get_" #name);                                              \
    if (value == nullptr) return E_POINTER;                                          \
    *value = values_[#name] ? TRUE : FALSE;                                          \
    return S_OK;                                                                     \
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

constexpr std::int32_t kUnknownError = 0;
constexpr std::int32_t kHostNameNotResolved = 13;
constexpr std::int32_t kOperationCanceled = 14;
const HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// add_ and remove_ of one event: the handler is held until removed or the view closes.
#define STANDIN_EVENT(event, Handler, handlers)                                          \
  HRESULT STDMETHODCALLTYPE add_##event(Handler* handler, EventRegistrationToken* token) \
      override {                                                                         \
    STANDIN_ON_UI_THREAD("add_" #event);                                                 \
    return handlers.add(handler, token);                                                 \
  }                                                                                      \
  HRESULT STDMETHODCALLTYPE remove_##event(EventRegistrationToken token) override {      \
    STANDIN_ON_UI_THREAD("remove_" #event);                                              \
    return handlers.remove(token);                                                       \
  }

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

json rect_json(const RECT& rect) {
  return json::array({rect.left, rect.top, rect.right, rect.bottom});
}

// The size of an icon's colour bitmap, or 0x0 when there is no icon.
json icon_size(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return json::array({0, 0});
  BITMAP bitmap{};
  if (info.hbmColor != nullptr) GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return json::array({bitmap.bmWidth, bitmap.bmHeight});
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

class WebViewObject final : public Object<CoreWebView> {
 public:
  WebViewObject(Standin& standin, HWND parent)
      : Object(standin, "web-view", 0), settings_(new SettingsObject(standin)), parent_(parent) {}

  HRESULT STDMETHODCALLTYPE get_Settings(Settings** settings) override {
    STANDIN_ON_UI_THREAD("get_Settings");
    if (settings == nullptr) return E_POINTER;
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    STANDIN_ON_UI_THREAD("get_Source");
    return copy_out(source_, uri);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    STANDIN_ON_UI_THREAD("Navigate");
    if (uri == nullptr) return E_INVALIDARG;
    if (gone_) return kInvalidState;
    standin_.log({{"call", "navigate"},
                  {"uri", utf8(uri)},
                  {"milliseconds_since_process_start", milliseconds_since_process_start()}});
    start_navigation(uri);
    return S_OK;
  }
  STANDIN_EVENT(NavigationStarting, NavigationStartingHandler, starting_)
  STANDIN_EVENT(ContentLoading, ContentLoadingHandler, loading_)
  STANDIN_EVENT(NavigationCompleted, NavigationCompletedHandler, completed_)
  STANDIN_EVENT(ProcessFailed, ProcessFailedHandler, failed_)
  HRESULT STDMETHODCALLTYPE
  AddScriptToExecuteOnDocumentCreated(LPCWSTR script, AddScriptCompletedHandler* handler) override {
    STANDIN_ON_UI_THREAD("AddScriptToExecuteOnDocumentCreated");
    if (script == nullptr) return E_INVALIDARG;
    if (gone_) return kInvalidState;
    const std::wstring id = std::to_wstring(++script_ids_);
    standin_.log({{"call", "add-script"}, {"script", utf8(script)}});
    complete(handler, id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ExecuteScriptCompletedHandler* handler) override {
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
  HRESULT STDMETHODCALLTYPE Reload() override {
    STANDIN_ON_UI_THREAD("Reload");
    if (gone_) return kInvalidState;
    standin_.log({{"call", "reload"}, {"uri", utf8(source_.c_str())}});
    start_navigation(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json_text) override {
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
  STANDIN_EVENT(WebMessageReceived, WebMessageReceivedHandler, messages_)
  STANDIN_EVENT(WebResourceRequested, WebResourceRequestedHandler, requests_)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          WebResourceContext context) override {
    STANDIN_ON_UI_THREAD("AddWebResourceRequestedFilter");
    if (uri == nullptr) return E_INVALIDARG;
    standin_.log({{"call", "resource-filter"}, {"uri", utf8(uri)}, {"context", context}});
    filters_.push_back(uri);
    return S_OK;
  }

  void set_controller(Controller* controller) { controller_ = controller; }
  HRESULT add_accelerator(AcceleratorKeyPressedHandler* handler, EventRegistrationToken* token) {
    return accelerators_.add(handler, token);
  }
  HRESULT remove_accelerator(EventRegistrationToken token) { return accelerators_.remove(token); }

  // Close, or the browser process gone: every handler is let go, later calls fail.
  void shut_down() {
    gone_ = true;
    starting_.clear();
    loading_.clear();
    completed_.clear();
    failed_.clear();
    messages_.clear();
    requests_.clear();
    accelerators_.clear();
  }

 private:
  template <class Handler>
  void complete(Handler* handler, std::wstring result) {
    if (handler == nullptr) return;
    handler->AddRef();
    standin_.post([handler, result = std::move(result)] {
      handler->Invoke(S_OK, result.c_str());
      handler->Release();
    });
  }

  // Whether a filter the program added names `uri`: "<prefix>*" or the address itself.
  bool filtered(const std::wstring& uri) const {
    for (const std::wstring& filter : filters_) {
      if (!filter.empty() && filter.back() == L'*'
              ? uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0
              : uri == filter) {
        return true;
      }
    }
    return false;
  }

  // The program's answer to a filtered request: its status, or 0 when it gave none.
  int serve(const std::wstring& uri) {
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

  void start_navigation(std::wstring uri) {
    const UINT64 id = ++navigation_ids_;
    // A filtered address is the program's to answer; a page of the scenario that names it
    // adds only its steps.
    const bool local = filtered(uri);
    const Outcome* outcome = standin_.next_outcome(utf8(uri.c_str()));
    standin_.post([this, uri, id, outcome, local] {
      if (gone_) return;
      auto* args = new NavigationStarting(standin_, uri, id);
      starting_.invoke(this, args);
      const bool cancelled = args->cancelled();
      args->Release();
      if (cancelled) {
        standin_.log({{"call", "navigation-cancelled"}, {"uri", utf8(uri.c_str())}, {"id", id}});
        standin_.post([this, id] { finish(id, false, kOperationCanceled, nullptr); });
        return;
      }
      bool success = outcome != nullptr && outcome->result == Outcome::Result::kSuccess;
      std::int32_t status = outcome == nullptr ? kHostNameNotResolved : outcome->status;
      if (local) {
        const int served = serve(uri);
        success = served >= 200 && served < 300;
        status = served == 0 ? kHostNameNotResolved : kUnknownError;
      }
      standin_.post([this, uri, id, success, status, outcome] {
        if (gone_) return;
        // The document (or the built-in error page) commits: the address is now the
        // navigation's, also when it failed.
        source_ = uri;
        standin_.log({{"call", outcome != nullptr && outcome->restored ? "restore" : "commit"},
                      {"uri", utf8(uri.c_str())},
                      {"id", id},
                      {"error_page", !success}});
        const bool restored = outcome != nullptr && outcome->restored;
        show_document(uri, restored);
        if (!restored && (success || settings_->value("IsBuiltInErrorPageEnabled"))) {
          auto* loading = new ContentLoading(standin_, !success, id);
          loading_.invoke(this, loading);
          loading->Release();
        }
        if (outcome != nullptr) run_steps(&outcome->during, 0);
        standin_.post(
            [this, id, success, status, outcome] { finish(id, success, status, outcome); });
      });
    });
  }

  // A commit makes a new document; a restore shows again the last one left at `uri`.
  void show_document(const std::wstring& uri, bool restored) {
    if (restored) {
      for (std::size_t i = documents_.size(); i-- > 0;) {
        if (documents_[i].uri == uri) {
          shown_.push_back(i);
          return;
        }
      }
    }
    documents_.push_back({uri, ""});
    shown_.push_back(documents_.size() - 1);
  }

  void finish(UINT64 id, bool success, std::int32_t status, const Outcome* outcome) {
    if (gone_) return;
    standin_.log({{"call", "navigation-completed"},
                  {"uri", utf8(source_.c_str())},
                  {"id", id},
                  {"success", success},
                  {"status", success ? 0 : status}});
    auto* args = new NavigationCompleted(standin_, success, success ? 0 : status, id);
    completed_.invoke(this, args);
    args->Release();
    if (outcome != nullptr) run_steps(&outcome->then, 0);
  }

  // Each step on a turn of its own, in order; a wait holds back the steps after it.
  void run_steps(const std::vector<Step>* steps, std::size_t from) {
    for (std::size_t i = from; i < steps->size(); ++i) {
      const Step& step = (*steps)[i];
      if (step.kind == Step::Kind::kWait) {
        standin_.log({{"call", "wait"}, {"milliseconds", step.milliseconds}});
        standin_.post_after(step.milliseconds, [this, steps, i] { run_steps(steps, i + 1); });
        return;
      }
      standin_.post([this, &step] { play(step); });
    }
  }

  void play(const Step& step) {
    if (gone_) return;
    switch (step.kind) {
      case Step::Kind::kMessage: {
        // Nothing here listens to a frame's own message event, so a frame's message is
        // heard by nobody, as with the runtime when no frame handler is registered.
        if (step.frame || messages_.empty()) {
          standin_.log(
              {{"call", "message-unheard"}, {"source", step.source}, {"frame", step.frame}});
          return;
        }
        std::string text = step.text;
        const std::size_t count = shown_.size();
        replace_all(text, "@PREVIOUS_DOCUMENT@",
                    count >= 2 ? documents_[shown_[count - 2]].token : "");
        replace_all(text, "@DOCUMENT@", count >= 1 ? documents_[shown_[count - 1]].token : "");
        standin_.log({{"call", "message"}, {"source", step.source}, {"bytes", text.size()}});
        auto* args = new MessageReceived(standin_, wide(step.source), wide(text));
        // The program's whole handling of the message, reply included: the figure the
        // benchmarks compare across backends.
        const double started = now_microseconds();
        messages_.invoke(this, args);
        standin_.log({{"call", "message-handled"}, {"microseconds", now_microseconds() - started}});
        args->Release();
        return;
      }
      case Step::Kind::kProcessFailed: {
        standin_.log({{"call", "process-failed"}, {"kind", step.process_failed_kind}});
        auto* args = new ProcessFailed(standin_, step.process_failed_kind);
        failed_.invoke(this, args);
        args->Release();
        if (step.process_failed_kind == kBrowserProcessExited) shut_down();
        return;
      }
      case Step::Kind::kNavigate:
        standin_.log({{"call", "page-navigation"}, {"uri", step.text}});
        start_navigation(wide(step.text));
        return;
      case Step::Kind::kRequest:
        serve(wide(step.text));
        return;
      case Step::Kind::kResize: {
        SetWindowPos(parent_, nullptr, 0, 0, step.width, step.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(parent_, &client);
        standin_.log({{"call", "resized"},
                      {"asked", json::array({step.width, step.height})},
                      {"client", json::array({client.right, client.bottom})}});
        return;
      }
      case Step::Kind::kInspectWindow:
        inspect_window();
        return;
      case Step::Kind::kCloseWindow:
        standin_.log({{"call", "close-window"}});
        PostMessageW(parent_, WM_CLOSE, 0, 0);
        return;
      case Step::Kind::kKey:
        press_key(step);
        return;
      case Step::Kind::kWait:
        return;  // run_steps holds the next steps back
      case Step::Kind::kEndSession:
        // As the system does: the question first, then the end, to every top-level window.
        standin_.log({{"call", "end-session"},
                      {"may_end",
                       SendMessageW(parent_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE}});
        PostMessageW(parent_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        return;
    }
  }

  // A key pressed while the web view has the focus: the controller's event first, as the
  // runtime raises it, and, when the program leaves a reload key unhandled, the reload
  // the runtime's own accelerator makes.
  void press_key(const Step& step) {
    const UINT key = step.text == "F5" ? VK_F5 : static_cast<UINT>(step.text[0]);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE control = keys[VK_CONTROL];
    keys[VK_CONTROL] = step.control ? 0x80 : 0;
    SetKeyboardState(keys);
    auto* args = new AcceleratorKey(standin_, key, false);
    accelerators_.invoke(controller_, args);
    const bool handled = args->handled();
    args->Release();
    keys[VK_CONTROL] = control;
    SetKeyboardState(keys);
    standin_.log(
        {{"call", "key"}, {"key", step.text}, {"ctrl", step.control}, {"handled", handled}});
    const bool reload_key = key == VK_F5 || (step.control && key == 'R');
    if (!handled && reload_key) {
      standin_.log({{"call", "runtime-reload"}, {"uri", utf8(source_.c_str())}});
      start_navigation(source_);
    }
  }

  // What a user would see of the window the program made.
  void inspect_window() {
    RECT client{}, outer{};
    GetClientRect(parent_, &client);
    GetWindowRect(parent_, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(parent_, MONITOR_DEFAULTTONEAREST), &monitor);
    wchar_t title[256] = {};
    GetWindowTextW(parent_, title, 256);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(parent_, GWL_STYLE));
    const auto big = reinterpret_cast<HICON>(SendMessageW(parent_, WM_GETICON, ICON_BIG, 0));
    const auto small = reinterpret_cast<HICON>(SendMessageW(parent_, WM_GETICON, ICON_SMALL, 0));
    const HANDLE exe_icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                       0, 0, LR_DEFAULTSIZE);
    standin_.log({{"call", "window"},
                  {"title", utf8(title)},
                  {"client", json::array({client.right, client.bottom})},
                  {"outer", rect_json(outer)},
                  {"work_area", rect_json(monitor.rcWork)},
                  {"visible", IsWindowVisible(parent_) != FALSE},
                  {"resizable", (style & WS_THICKFRAME) != 0},
                  {"menu", GetMenu(parent_) != nullptr},
                  {"icon_big", icon_size(big)},
                  {"icon_small", icon_size(small)},
                  {"executable_icon", exe_icon != nullptr}});
    if (exe_icon != nullptr) DestroyIcon(static_cast<HICON>(exe_icon));
  }

  SettingsObject* settings_;
  HWND parent_;
  // Every document committed, with the token its page object holds, and the order in which
  // they were shown (a restored one is shown again, with what it held when it was left).
  struct Document {
    std::wstring uri;
    std::string token;
  };
  std::vector<Document> documents_;
  std::vector<std::size_t> shown_;
  std::wstring source_;
  std::vector<std::wstring> filters_;
  Controller* controller_ = nullptr;  // the controller that holds this view
  UINT64 navigation_ids_ = 0;
  int script_ids_ = 0;
  bool gone_ = false;
  Handlers<NavigationStartingHandler> starting_;
  Handlers<ContentLoadingHandler> loading_;
  Handlers<NavigationCompletedHandler> completed_;
  Handlers<ProcessFailedHandler> failed_;
  Handlers<WebMessageReceivedHandler> messages_;
  Handlers<WebResourceRequestedHandler> requests_;
  Handlers<AcceleratorKeyPressedHandler> accelerators_;
};

class ControllerObject final : public Object<Controller> {
 public:
  ControllerObject(Standin& standin, HWND parent)
      : Object(standin, "controller", 1), web_view_(new WebViewObject(standin, parent)) {
    web_view_->set_controller(this);
  }

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    STANDIN_ON_UI_THREAD("put_IsVisible");
    if (closed_) return kInvalidState;
    standin_.log({{"call", "visible"}, {"value", visible != FALSE}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    STANDIN_ON_UI_THREAD("put_Bounds");
    if (closed_) return kInvalidState;
    standin_.log({{"call", "bounds"},
                  {"left", bounds.left},
                  {"top", bounds.top},
                  {"right", bounds.right},
                  {"bottom", bounds.bottom}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(AcceleratorKeyPressedHandler* handler,
                                                      EventRegistrationToken* token) override {
    STANDIN_ON_UI_THREAD("add_AcceleratorKeyPressed");
    if (closed_) return kInvalidState;
    return web_view_->add_accelerator(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    STANDIN_ON_UI_THREAD("remove_AcceleratorKeyPressed");
    return web_view_->remove_accelerator(token);
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    STANDIN_ON_UI_THREAD("NotifyParentWindowPositionChanged");
    if (closed_) return kInvalidState;
    standin_.log({{"call", "parent-moved"}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    STANDIN_ON_UI_THREAD("Close");
    if (closed_) return S_OK;
    closed_ = true;
    standin_.log({{"call", "close"}});
    web_view_->shut_down();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(CoreWebView** web_view) override {
    STANDIN_ON_UI_THREAD("get_CoreWebView2");
    if (web_view == nullptr) return E_POINTER;
    if (closed_) return kInvalidState;
    web_view_->AddRef();
    *web_view = web_view_;
    return S_OK;
  }

 private:
  WebViewObject* web_view_;
  bool closed_ = false;
};

class EnvironmentObject final : public Object<Environment> {
 public:
  explicit EnvironmentObject(Standin& standin) : Object(standin, "environment", 1) {}

  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ControllerCreatedHandler* handler) override {
    STANDIN_ON_UI_THREAD("CreateCoreWebView2Controller");
    if (handler == nullptr) return E_POINTER;
    if (parent == nullptr || !IsWindow(parent)) return E_INVALIDARG;
    standin_.log({{"call", "create-controller"}});
    handler->AddRef();
    if (standin_.scenario().controller_fails) {
      standin_.post([handler] {
        handler->Invoke(E_FAIL, nullptr);
        handler->Release();
      });
      return S_OK;
    }
    standin_.post([this, handler, parent] {
      auto* controller = new ControllerObject(standin_, parent);
      handler->Invoke(S_OK, controller);
      // Ours ends with the call: the program keeps the controller only by a reference
      // of its own, as with any COM in-argument.
      controller->Release();
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                      LPCWSTR reason_phrase, LPCWSTR headers,
                                                      WebResourceResponse** response) override {
    STANDIN_ON_UI_THREAD("CreateWebResourceResponse");
    if (response == nullptr) return E_POINTER;
    std::size_t bytes = 0;
    if (content != nullptr) {
      char buffer[4096];
      ULONG read = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) bytes += read;
    }
    standin_.log({{"call", "create-response"},
                  {"status", status_code},
                  {"reason", reason_phrase != nullptr ? utf8(reason_phrase) : ""},
                  {"headers", headers != nullptr ? utf8(headers) : ""},
                  {"bytes", bytes}});
    *response = new Response(standin_, status_code, bytes);
    return S_OK;
  }
};

}  // namespace

Environment* make_environment(Standin& standin) { return new EnvironmentObject(standin); }

}  // namespace webview2_standin
