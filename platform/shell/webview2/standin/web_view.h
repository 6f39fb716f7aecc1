#pragma once

// The web view object (ICoreWebView2): its methods as the program calls them, the
// handlers it holds, the documents it has shown, and the one function that raises each
// runtime event on it. When events come, and in what order, is the navigation player's.

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "navigation_player.h"
#include "scenario.h"
#include "standin.h"

namespace webview2_standin {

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

class SettingsObject;

// The web view answers for the interfaces that extend ICoreWebView2 up to ICoreWebView2_18
// that the program may ask for: the runtime's object has them all.
class WebViewObject final
    : public Object<shell::webview2::CoreWebView18, shell::webview2::CoreWebView14, shell::webview2::CoreWebView11,
                    shell::webview2::CoreWebView4, shell::webview2::CoreWebView> {
 public:
  WebViewObject(Standin& standin, HWND parent);

  HRESULT STDMETHODCALLTYPE get_Settings(shell::webview2::Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  STANDIN_EVENT(NavigationStarting, shell::webview2::NavigationStartingHandler, starting_)
  STANDIN_EVENT(ContentLoading, shell::webview2::ContentLoadingHandler, loading_)
  STANDIN_EVENT(NavigationCompleted, shell::webview2::NavigationCompletedHandler, completed_)
  STANDIN_EVENT(ProcessFailed, shell::webview2::ProcessFailedHandler, failed_)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, shell::webview2::AddScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, shell::webview2::ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json_text) override;
  STANDIN_EVENT(WebMessageReceived, shell::webview2::WebMessageReceivedHandler, messages_)
  STANDIN_EVENT(WebResourceRequested, shell::webview2::WebResourceRequestedHandler, requests_)
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, shell::webview2::WebResourceContext context) override;
  STANDIN_EVENT(DownloadStarting, shell::webview2::DownloadStartingHandler, downloads_)
  STANDIN_EVENT(LaunchingExternalUriScheme, shell::webview2::LaunchingExternalUriSchemeHandler, schemes_)
  STANDIN_EVENT(NewWindowRequested, shell::webview2::NewWindowRequestedHandler, new_windows_)
  STANDIN_EVENT(PermissionRequested, shell::webview2::PermissionRequestedHandler, permissions_)
  STANDIN_EVENT(ContextMenuRequested, shell::webview2::ContextMenuRequestedHandler, menus_)
  STANDIN_EVENT(ServerCertificateErrorDetected, shell::webview2::ServerCertificateErrorDetectedHandler,
                certificate_errors_)
  HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(
      shell::webview2::ClearServerCertificateErrorActionsHandler* handler) override;

  // The controller's side: it holds the view, and its key event is raised from here.
  void set_controller(shell::webview2::Controller* controller) { controller_ = controller; }
  HRESULT add_accelerator(shell::webview2::AcceleratorKeyPressedHandler* handler,
                          EventRegistrationToken* token) {
    return accelerators_.add(handler, token);
  }
  HRESULT remove_accelerator(EventRegistrationToken token) { return accelerators_.remove(token); }
  // Close, or the browser process gone: every handler is let go, later calls fail.
  void shut_down();

  bool gone() const { return gone_; }
  HWND parent() const { return parent_; }
  // The runtime's own window in the parent: it has the keyboard focus when the web view has.
  void set_host_window(HWND host) { host_ = host; }
  HWND host_window() const { return host_; }
  const std::wstring& source() const { return source_; }
  // Whether a filter the program added names `uri`: "<prefix>*" or the address itself.
  bool filtered(const std::wstring& uri) const;
  bool error_page_enabled() const;
  // A navigation the runtime starts by itself, as for its own reload key.
  void start_navigation(std::wstring uri) { player_.start(std::move(uri)); }
  // How many times a document was shown: another document replaces the one shown when this
  // changes.
  std::size_t documents_shown() const { return shown_.size(); }
  // The history entry before the current one: its address and position, if there is one.
  std::optional<std::pair<std::wstring, std::size_t>> previous_entry() const;

  // The runtime's events, one function each; they run the program's handlers at once.
  // Returns whether a handler cancelled the navigation.
  bool raise_navigation_starting(const std::wstring& uri, UINT64 id);
  // The program's answer to a filtered request: its status, or 0 when it gave none.
  int raise_resource_requested(const std::wstring& uri);
  void commit_document(const std::wstring& uri, UINT64 id, bool error_page);
  void restore_document(const std::wstring& uri, UINT64 id, bool error_page);
  // The document of the history entry at `position` shown again, as it was.
  void restore_entry(std::size_t position, UINT64 id);
  void raise_content_loading(UINT64 id, bool error_page);
  void raise_navigation_completed(UINT64 id, const NavigationResult& result);
  void raise_process_failed(ProcessFailedKind kind);
  void raise_message(const step::Message& message);
  // Returns whether a handler marked the key handled; `system`: held with Alt.
  bool raise_accelerator_key_pressed(UINT key, bool system = false);
  void raise_download_starting(const std::wstring& uri);
  void raise_launching_external_uri_scheme(const std::wstring& uri);

  // What of the runtime's own browser a page or the user can call up, and what the runtime
  // does with it when the program handles nothing (browser_defaults.cpp).
  void raise_new_window_requested(const std::wstring& uri, bool user_initiated);
  void raise_permission_requested(const step::Permission& permission);
  void raise_context_menu_requested(step::ContextMenu::Target target);
  void hover_link(const std::string& uri);
  // Returns the action the program chose.
  shell::webview2::ServerCertificateErrorAction raise_server_certificate_error(const std::wstring& uri);
  // The runtime's TLS interstitial, an error page of its own, for the navigation `id`.
  void show_tls_interstitial(const std::wstring& uri, UINT64 id);
  // The address of the interstitial shown now, if one is.
  std::optional<std::wstring> interstitial_shown() const;
  // A setting as the program left it (all start enabled).
  bool setting(const char* name) const;
  // Back in history, as the runtime's own Alt+Left does.
  void go_back() { player_.go_back(); }

 private:
  template <class Handler>
  void complete(Handler* handler, std::wstring result);
  void log_shown(const char* call, const std::wstring& uri, UINT64 id, bool error_page);
  // `document` is shown now, as the current history entry (`fresh`: a new entry after it).
  void show(std::size_t document, bool fresh);

  SettingsObject* settings_;
  HWND parent_;
  NavigationPlayer player_;
  // Every document committed, with the token its page object holds, and the order in which
  // they were shown (a restored one is shown again, with what it held when it was left).
  struct Document {
    std::wstring uri;
    std::string token;
    bool page_object = false;  // a page object script ran in it
    bool interstitial = false;  // the runtime's TLS interstitial
  };
  std::vector<Document> documents_;
  std::vector<std::size_t> shown_;
  // The history: the documents of its entries, and the current entry's position.
  std::vector<std::size_t> history_;
  std::size_t position_ = 0;
  HWND host_ = nullptr;
  std::wstring source_;
  std::vector<std::wstring> filters_;
  shell::webview2::Controller* controller_ = nullptr;  // the controller that holds this view
  int script_ids_ = 0;
  bool gone_ = false;
  Handlers<shell::webview2::NavigationStartingHandler> starting_;
  Handlers<shell::webview2::ContentLoadingHandler> loading_;
  Handlers<shell::webview2::NavigationCompletedHandler> completed_;
  Handlers<shell::webview2::ProcessFailedHandler> failed_;
  Handlers<shell::webview2::WebMessageReceivedHandler> messages_;
  Handlers<shell::webview2::WebResourceRequestedHandler> requests_;
  Handlers<shell::webview2::AcceleratorKeyPressedHandler> accelerators_;
  Handlers<shell::webview2::DownloadStartingHandler> downloads_;
  Handlers<shell::webview2::LaunchingExternalUriSchemeHandler> schemes_;
  Handlers<shell::webview2::NewWindowRequestedHandler> new_windows_;
  Handlers<shell::webview2::PermissionRequestedHandler> permissions_;
  Handlers<shell::webview2::ContextMenuRequestedHandler> menus_;
  Handlers<shell::webview2::ServerCertificateErrorDetectedHandler> certificate_errors_;
  // The runtime's popup windows, opened for new-window requests nobody handled.
  std::vector<HWND> popups_;
};

}  // namespace webview2_standin
