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

class NavigationStarting final : public Object<webview2::NavigationStartingArgs> {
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
    return hand_out(id_, id);
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  UINT64 id_;
  bool cancel_ = false;
};

class ContentLoading final : public Object<webview2::ContentLoadingArgs> {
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

class NavigationCompleted final : public Object<webview2::NavigationCompletedArgs> {
 public:
  NavigationCompleted(Standin& standin, bool success, std::int32_t status, UINT64 id)
      : Object(standin, "navigation-completed-args", 1),
        success_(success),
        status_(status),
        id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    STANDIN_ON_UI_THREAD("get_IsSuccess");
    return hand_out(success_ ? TRUE : FALSE, success);
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(webview2::WebErrorStatus* status) override {
    STANDIN_ON_UI_THREAD("get_WebErrorStatus");
    return hand_out(static_cast<webview2::WebErrorStatus>(status_), status);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    STANDIN_ON_UI_THREAD("get_NavigationId");
    return hand_out(id_, id);
  }

 private:
  bool success_;
  std::int32_t status_;
  UINT64 id_;
};

class MessageReceived final : public Object<webview2::WebMessageReceivedArgs> {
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

class ProcessFailed final : public Object<webview2::ProcessFailedArgs> {
 public:
  ProcessFailed(Standin& standin, ProcessFailedKind kind)
      : Object(standin, "process-failed-args", 1), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(webview2::ProcessFailedKind* kind) override {
    STANDIN_ON_UI_THREAD("get_ProcessFailedKind");
    return hand_out(static_cast<webview2::ProcessFailedKind>(kind_), kind);
  }

 private:
  ProcessFailedKind kind_;
};

class AcceleratorKey final : public Object<webview2::AcceleratorKeyPressedArgs> {
 public:
  AcceleratorKey(Standin& standin, UINT key, bool repeated)
      : Object(standin, "accelerator-key-args", 1), key_(key), repeated_(repeated) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(webview2::KeyEventKind* kind) override {
    STANDIN_ON_UI_THREAD("get_KeyEventKind");
    return hand_out(webview2::kKeyDown, kind);
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    STANDIN_ON_UI_THREAD("get_VirtualKey");
    return hand_out(key_, key);
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(webview2::PhysicalKeyStatus* status) override {
    STANDIN_ON_UI_THREAD("get_PhysicalKeyStatus");
    return hand_out(
        webview2::PhysicalKeyStatus{1, 0, FALSE, FALSE, repeated_ ? TRUE : FALSE, FALSE}, status);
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

class Response final : public Object<webview2::WebResourceResponse> {
 public:
  Response(Standin& standin, int status, std::size_t bytes)
      : Object(standin, "web-resource-response", 1), status_(status), bytes_(bytes) {}
  int status() const { return status_; }
  std::size_t bytes() const { return bytes_; }

 private:
  int status_;
  std::size_t bytes_;
};

class Request final : public Object<webview2::WebResourceRequest> {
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

class ResourceRequested final : public Object<webview2::WebResourceRequestedArgs> {
 public:
  ResourceRequested(Standin& standin, Request* request)
      : Object(standin, "web-resource-requested-args", 1), request_(request) {}
  HRESULT STDMETHODCALLTYPE get_Request(webview2::WebResourceRequest** request) override {
    STANDIN_ON_UI_THREAD("get_Request");
    if (request == nullptr) return E_POINTER;
    request_->AddRef();
    *request = request_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(webview2::WebResourceResponse* response) override {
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
  webview2::WebResourceResponse* response_ = nullptr;
};

}  // namespace webview2_standin
