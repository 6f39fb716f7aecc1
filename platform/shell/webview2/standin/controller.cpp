// The controller (ICoreWebView2Controller), which holds the web view and takes the
// handlers of its key event, and the environment (ICoreWebView2Environment) the creation
// function completes with, which makes controllers and the program's resource responses.

#include <objbase.h>

#include <cstddef>
#include <memory>
#include <utility>

#include "event_args.h"
#include "host_window.h"
#include "standin.h"
#include "user_actions.h"
#include "web_view.h"

namespace webview2_standin {
namespace {

using namespace shell::webview2;

class ControllerObject final : public Object<Controller> {
 public:
  ControllerObject(Standin& standin, HWND parent, HWND host)
      : Object(standin, "controller", 1), web_view_(new WebViewObject(standin, parent)) {
    web_view_->set_controller(this);
    web_view_->set_host_window(host);
  }

  // The keyboard focus goes to the runtime's window in the program's; nothing else moves
  // it there for the program (ICoreWebView2Controller MoveFocus).
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) override {
    STANDIN_ON_UI_THREAD("MoveFocus");
    if (closed_ || web_view_->gone()) return kInvalidState;
    if (reason < kMoveFocusProgrammatic || reason > kMoveFocusPrevious) return E_INVALIDARG;
    const HWND host = web_view_->host_window();
    if (host != nullptr) SetFocus(host);
    standin_.log({{"call", "move-focus"},
                  {"reason", static_cast<int>(reason)},
                  {"focus", focus_holder(host, web_view_->parent())}});
    return S_OK;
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
    web_view_->shut_down();  // the runtime's window goes with it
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

// One attempt to make a web view, from the call until its handler has run, exactly once.
struct Creation {
  ControllerCreatedHandler* handler = nullptr;  // one reference of ours until it has run
  HWND host = nullptr;
  // Runs the handler, unless it ran already.
  bool complete(HRESULT result, Controller* controller) {
    if (handler == nullptr) return false;
    ControllerCreatedHandler* once = std::exchange(handler, nullptr);
    once->Invoke(result, controller);
    once->Release();
    return true;
  }
};

// The environment answers for ICoreWebView2Environment5 (its BrowserProcessExited event) and
// what it extends, as the runtime's object does.
class EnvironmentObject final : public Object<Environment5, Environment>, public EnvironmentEvents {
 public:
  explicit EnvironmentObject(Standin& standin)
      : Object(standin, "environment", 1), number_(standin.add_environment(this)) {}

  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ControllerCreatedHandler* handler) override {
    STANDIN_ON_UI_THREAD("CreateCoreWebView2Controller");
    if (handler == nullptr) return E_POINTER;
    if (parent == nullptr || !IsWindow(parent)) return E_INVALIDARG;
    standin_.log({{"call", "create-controller"}, {"environment", number_}});
    standin_.set_program_window(parent);
    handler->AddRef();
    auto creation = std::make_shared<Creation>();
    creation->handler = handler;
    // After a runtime update removed this environment's version, its attempts fail, every
    // one: "restart from creating a new WebView2 Environment" (ICoreWebView2Environment
    // CreateCoreWebView2Controller).
    if (const auto failure = standin_.environment_failure(number_)) {
      return fail_later(creation, *failure);
    }
    if (const auto failure = standin_.next_controller_failure()) {
      return fail_later(creation, *failure);
    }
    // The runtime's window is in place at once; if the parent is destroyed before the web
    // view is ready, the attempt "will fail with E_ABORT", its handler invoked before
    // DestroyWindow returns (ICoreWebView2Environment CreateCoreWebView2Controller).
    Standin& standin = standin_;
    creation->host = make_host_window(standin, parent, [&standin, creation] {
      if (creation->complete(E_ABORT, nullptr)) {
        standin.log({{"call", "create-controller-aborted"}});
      }
    });
    if (standin_.scenario().close_while_creating && !closed_while_creating_) {
      closed_while_creating_ = true;
      close_window(standin_, parent);
      return S_OK;
    }
    standin_.post([this, creation, parent] {
      if (creation->handler == nullptr) return;  // aborted meanwhile
      auto* controller = new ControllerObject(standin_, parent, creation->host);
      creation->complete(S_OK, controller);
      // Ours ends with the call: the program keeps the controller only by a reference
      // of its own, as with any COM in-argument.
      controller->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      NewBrowserVersionAvailableHandler* handler, EventRegistrationToken* token) override {
    STANDIN_ON_UI_THREAD("add_NewBrowserVersionAvailable");
    return versions_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
    STANDIN_ON_UI_THREAD("remove_NewBrowserVersionAvailable");
    return versions_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(BrowserProcessExitedHandler* handler,
                                                     EventRegistrationToken* token) override {
    STANDIN_ON_UI_THREAD("add_BrowserProcessExited");
    return exits_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
    STANDIN_ON_UI_THREAD("remove_BrowserProcessExited");
    return exits_.remove(token);
  }
  void raise_browser_process_exited() override {
    standin_.log({{"call", "browser-process-exited-raised"},
                  {"environment", number_},
                  {"handlers", !exits_.empty()}});
    auto* args = new BrowserProcessExited(standin_, static_cast<UINT32>(4000 + number_));
    exits_.invoke(static_cast<Environment*>(this), args);
    args->Release();
  }
  void raise_new_browser_version() override {
    standin_.log({{"call", "new-browser-version-raised"},
                  {"environment", number_},
                  {"handlers", !versions_.empty()}});
    versions_.invoke(static_cast<Environment*>(this), static_cast<IUnknown*>(nullptr));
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

 private:
  // A failed attempt: its handler runs later, with `result`, as for any attempt.
  HRESULT fail_later(const std::shared_ptr<Creation>& creation, HRESULT result) {
    standin_.log({{"call", "create-controller-failed"},
                  {"environment", number_},
                  {"result", static_cast<std::uint32_t>(result)}});
    standin_.post([creation, result] { creation->complete(result, nullptr); });
    return S_OK;
  }

  std::size_t number_;
  bool closed_while_creating_ = false;
  Handlers<NewBrowserVersionAvailableHandler> versions_;
  Handlers<BrowserProcessExitedHandler> exits_;
};

}  // namespace

Environment* make_environment(Standin& standin) { return new EnvironmentObject(standin); }

}  // namespace webview2_standin
