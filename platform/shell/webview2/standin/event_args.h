#pragma once

// The event arguments the stand-in hands to the program's handlers, and the resource
// request and response objects that travel with WebResourceRequested: each answers what
// the runtime's would, and keeps what the program set on it (a cancel, a handled key, a
// response) for the web view to act on once the handlers have run.

#include <windows.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "scenario.h"
#include "standin.h"

namespace webview2_standin {

class NavigationStarting final : public Object<shell::webview2::NavigationStartingArgs> {
 public:
  NavigationStarting(Standin& standin, std::wstring uri, UINT64 id)
      : Object(standin, "navigation-starting-args", 1), uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STANDIN_ON_UI_THREAD("get_Uri");
    return copy_out(uri_, uri);
  }
  STANDIN_FLAG(put_Cancel, cancel_)
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_ON_UI_THREAD("get_NavigationId");
    return hand_out(id_, id);
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  UINT64 id_;
  bool cancel_ = false;
};

class ContentLoading final : public Object<shell::webview2::ContentLoadingArgs> {
 public:
  ContentLoading(Standin& standin, bool error_page, UINT64 id)
      : Object(standin, "content-loading-args", 1), error_page_(error_page), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    STANDIN_ON_UI_THREAD("get_IsErrorPage");
    return hand_out(error_page_ ? TRUE : FALSE, error_page);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_ON_UI_THREAD("get_NavigationId");
    return hand_out(id_, id);
  }

 private:
  bool error_page_;
  UINT64 id_;
};

class NavigationCompleted final
    : public Object<shell::webview2::NavigationCompletedArgs2, shell::webview2::NavigationCompletedArgs> {
 public:
  NavigationCompleted(Standin& standin, bool success, std::int32_t status, int http_status,
                      UINT64 id)
      : Object(standin, "navigation-completed-args", 1),
        success_(success),
        status_(status),
        http_status_(http_status),
        id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    STANDIN_ON_UI_THREAD("get_IsSuccess");
    return hand_out(success_ ? TRUE : FALSE, success);
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(shell::webview2::WebErrorStatus* status) override {
    STANDIN_ON_UI_THREAD("get_WebErrorStatus");
    return hand_out(static_cast<shell::webview2::WebErrorStatus>(status_), status);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_ON_UI_THREAD("get_NavigationId");
    return hand_out(id_, id);
  }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override {
    STANDIN_ON_UI_THREAD("get_HttpStatusCode");
    return hand_out(http_status_, status);
  }

 private:
  bool success_;
  std::int32_t status_;
  int http_status_;
  UINT64 id_;
};

// An object of which the program reads only the address: a resource request, a download.
template <class Interface>
class AddressOf final : public Object<Interface> {
 public:
  AddressOf(Standin& standin, const char* kind, std::wstring uri)
      : Object<Interface>(standin, kind, 0), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (this->wrong_thread("get_Uri")) return RPC_E_WRONG_THREAD;
    return copy_out(uri_, uri);
  }

 private:
  std::wstring uri_;
};
using DownloadOperation = AddressOf<shell::webview2::DownloadOperation>;
using Request = AddressOf<shell::webview2::WebResourceRequest>;

// What the program decided is read once every handler has run: a cancel, or a download it
// took over (Handled), or neither, and the runtime's own download goes ahead.
class DownloadStarting final : public Object<shell::webview2::DownloadStartingArgs> {
 public:
  DownloadStarting(Standin& standin, DownloadOperation* operation, std::wstring path)
      : Object(standin, "download-starting-args", 1),
        operation_(operation),
        path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE
  get_DownloadOperation(shell::webview2::DownloadOperation** operation) override {
    STANDIN_ON_UI_THREAD("get_DownloadOperation");
    if (operation == nullptr) return E_POINTER;
    operation_->AddRef();
    *operation = operation_;
    return S_OK;
  }
  STANDIN_FLAG(put_Cancel, cancel_)
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    STANDIN_ON_UI_THREAD("get_ResultFilePath");
    return copy_out(path_, path);
  }
  STANDIN_FLAG(put_Handled, handled_)
  bool cancelled() const { return cancel_; }
  bool handled() const { return handled_; }

 private:
  DownloadOperation* operation_;
  std::wstring path_;
  bool cancel_ = false;
  bool handled_ = false;
};

class LaunchingExternalUriScheme final : public Object<shell::webview2::LaunchingExternalUriSchemeArgs> {
 public:
  LaunchingExternalUriScheme(Standin& standin, std::wstring uri, std::wstring origin)
      : Object(standin, "launching-external-uri-scheme-args", 1),
        uri_(std::move(uri)),
        origin_(std::move(origin)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    STANDIN_ON_UI_THREAD("get_Uri");
    return copy_out(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) override {
    STANDIN_ON_UI_THREAD("get_InitiatingOrigin");
    return copy_out(origin_, origin);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override {
    STANDIN_ON_UI_THREAD("get_IsUserInitiated");
    return hand_out(TRUE, user_initiated);
  }
  STANDIN_FLAG(put_Cancel, cancel_)
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  std::wstring origin_;
  bool cancel_ = false;
};

class MessageReceived final : public Object<shell::webview2::WebMessageReceivedArgs> {
 public:
  // The string form is worked out here, before the program is called: the runtime has it
  // at hand, and the program's handling is what the log times.
  MessageReceived(Standin& standin, std::wstring source, std::wstring json_text)
      : Object(standin, "web-message-args", 1),
        source_(std::move(source)),
        json_(std::move(json_text)) {
    const nlohmann::json value = nlohmann::json::parse(utf8(json_.c_str()));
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

class ProcessFailed final : public Object<shell::webview2::ProcessFailedArgs> {
 public:
  ProcessFailed(Standin& standin, ProcessFailedKind kind)
      : Object(standin, "process-failed-args", 1), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(shell::webview2::ProcessFailedKind* kind) override {
    STANDIN_ON_UI_THREAD("get_ProcessFailedKind");
    return hand_out(static_cast<shell::webview2::ProcessFailedKind>(kind_), kind);
  }

 private:
  ProcessFailedKind kind_;
};

class BrowserProcessExited final : public Object<shell::webview2::BrowserProcessExitedArgs> {
 public:
  BrowserProcessExited(Standin& standin, UINT32 process)
      : Object(standin, "browser-process-exited-args", 1), process_(process) {}
  // The browser process of a lost controller ended abnormally: the program heard
  // ProcessFailed for it (COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED).
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(shell::webview2::BrowserProcessExitKind* kind) override {
    STANDIN_ON_UI_THREAD("get_BrowserProcessExitKind");
    return hand_out(shell::webview2::kBrowserProcessExitFailed, kind);
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    STANDIN_ON_UI_THREAD("get_BrowserProcessId");
    return hand_out(process_, id);
  }

 private:
  UINT32 process_;
};

class AcceleratorKey final : public Object<shell::webview2::AcceleratorKeyPressedArgs> {
 public:
  // A key held with Alt comes as a system key (COREWEBVIEW2_KEY_EVENT_KIND).
  AcceleratorKey(Standin& standin, UINT key, bool repeated, bool system = false)
      : Object(standin, "accelerator-key-args", 1),
        key_(key),
        repeated_(repeated),
        kind_(system ? shell::webview2::kSystemKeyDown : shell::webview2::kKeyDown) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(shell::webview2::KeyEventKind* kind) override {
    STANDIN_ON_UI_THREAD("get_KeyEventKind");
    return hand_out(kind_, kind);
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    STANDIN_ON_UI_THREAD("get_VirtualKey");
    return hand_out(key_, key);
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(shell::webview2::PhysicalKeyStatus* status) override {
    STANDIN_ON_UI_THREAD("get_PhysicalKeyStatus");
    return hand_out(
        shell::webview2::PhysicalKeyStatus{1, 0, FALSE, FALSE, repeated_ ? TRUE : FALSE, FALSE}, status);
  }
  STANDIN_FLAG(put_Handled, handled_)
  bool handled() const { return handled_; }

 private:
  UINT key_;
  bool repeated_;
  shell::webview2::KeyEventKind kind_;
  bool handled_ = false;
};

// NewWindowRequested: what the program set is read once every handler has run.
class NewWindowRequested final : public Object<shell::webview2::NewWindowRequestedArgs> {
 public:
  explicit NewWindowRequested(Standin& standin) : Object(standin, "new-window-requested-args", 1) {}
  STANDIN_FLAG(put_Handled, handled_)
  bool handled() const { return handled_; }

 private:
  bool handled_ = false;
};

// PermissionRequested, with the second and third interfaces: a state, whether the runtime
// asks no other handler, whether the state is saved in the profile (by default it is:
// ICoreWebView2PermissionRequestedEventArgs3 put_SavesInProfile).
class PermissionRequested final
    : public Object<shell::webview2::PermissionRequestedArgs3, shell::webview2::PermissionRequestedArgs2,
                    shell::webview2::PermissionRequestedArgs> {
 public:
  explicit PermissionRequested(Standin& standin)
      : Object(standin, "permission-requested-args", 1) {}
  HRESULT STDMETHODCALLTYPE put_State(shell::webview2::PermissionState state) override {
    STANDIN_ON_UI_THREAD("put_State");
    if (state < shell::webview2::kPermissionStateDefault || state > shell::webview2::kPermissionStateDeny) {
      return E_INVALIDARG;
    }
    state_ = state;
    return S_OK;
  }
  STANDIN_FLAG(put_Handled, handled_)
  STANDIN_FLAG(put_SavesInProfile, saves_in_profile_)
  shell::webview2::PermissionState state() const { return state_; }
  bool handled() const { return handled_; }
  bool saves_in_profile() const { return saves_in_profile_; }

 private:
  shell::webview2::PermissionState state_ = shell::webview2::kPermissionStateDefault;
  bool handled_ = false;
  bool saves_in_profile_ = true;
};

// ServerCertificateErrorDetected: the action is DEFAULT unless a handler sets another
// (ICoreWebView2ServerCertificateErrorDetectedEventArgs get_Action).
class ServerCertificateErrorDetected final
    : public Object<shell::webview2::ServerCertificateErrorDetectedArgs> {
 public:
  ServerCertificateErrorDetected(Standin& standin, std::wstring uri)
      : Object(standin, "server-certificate-error-args", 1), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* uri) override {
    STANDIN_ON_UI_THREAD("get_RequestUri");
    return copy_out(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE put_Action(shell::webview2::ServerCertificateErrorAction action) override {
    STANDIN_ON_UI_THREAD("put_Action");
    if (action < shell::webview2::kCertificateErrorAlwaysAllow ||
        action > shell::webview2::kCertificateErrorDefault) {
      return E_INVALIDARG;
    }
    action_ = action;
    return S_OK;
  }
  shell::webview2::ServerCertificateErrorAction action() const { return action_; }

 private:
  std::wstring uri_;
  shell::webview2::ServerCertificateErrorAction action_ = shell::webview2::kCertificateErrorDefault;
};

class Response final : public Object<shell::webview2::WebResourceResponse> {
 public:
  Response(Standin& standin, int status, std::size_t bytes)
      : Object(standin, "web-resource-response", 1), status_(status), bytes_(bytes) {}
  int status() const { return status_; }
  std::size_t bytes() const { return bytes_; }

 private:
  int status_;
  std::size_t bytes_;
};

class ResourceRequested final : public Object<shell::webview2::WebResourceRequestedArgs> {
 public:
  ResourceRequested(Standin& standin, Request* request)
      : Object(standin, "web-resource-requested-args", 1), request_(request) {}
  HRESULT STDMETHODCALLTYPE get_Request(shell::webview2::WebResourceRequest** request) override {
    STANDIN_ON_UI_THREAD("get_Request");
    if (request == nullptr) return E_POINTER;
    request_->AddRef();
    *request = request_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(shell::webview2::WebResourceResponse* response) override {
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
  shell::webview2::WebResourceResponse* response_ = nullptr;
};

}  // namespace webview2_standin
