// The controller (ICoreWebView2Controller), which holds the web view and takes the
// handlers of its key event, and the environment (ICoreWebView2Environment) the creation
// function completes with, which makes controllers and the program's resource responses.

#include <objbase.h>

#include <cstddef>

#include "event_args.h"
#include "standin.h"
#include "web_view.h"

namespace webview2_standin {
namespace {

using namespace webview2;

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
