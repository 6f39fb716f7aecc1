// What of the runtime's own browser a page or the user can call up, and what the runtime does
// with each when the program handles nothing: another window, a permission prompt, the
// context menu, the status bar, the TLS interstitial and the way past it. Microsoft's pages
// each behaviour follows are named beside it:
//   [core]   learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2
// and the other reference pages by their interface's name.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "browser_session.h"
#include "event_args.h"
#include "host_window.h"
#include "navigation_player.h"
#include "runtime_menu.h"
#include "user_actions.h"
#include "web_view.h"

namespace webview2_standin {

using nlohmann::json;

// "If either Handled or NewWindow properties are not set, the target content will be opened
// on a popup window" ([core] add_NewWindowRequested), and window.open gets that popup. Handled
// without a NewWindow, "the opened WindowProxy is for an testing window object and no window
// loads" (ICoreWebView2NewWindowRequestedEventArgs put_Handled): window.open does not get
// null.
void WebViewObject::raise_new_window_requested(const std::wstring& uri, bool user_initiated) {
  auto* args = new NewWindowRequested(standin_);
  new_windows_.invoke(this, args);
  const bool handled = args->handled();
  args->Release();
  if (handled) {
    standin_.log({{"call", "new-window-handled"},
                  {"uri", utf8(uri.c_str())},
                  {"user_initiated", user_initiated},
                  {"window_open_gets", "a window that loads nothing"}});
    return;
  }
  const HWND popup = open_popup_window(uri);
  if (popup != nullptr) popups_.push_back(popup);
  standin_.log({{"call", "popup-window-opened"},
                {"uri", utf8(uri.c_str())},
                {"user_initiated", user_initiated},
                {"window_open_gets", "the popup"},
                {"focus", focus_holder(host_, parent_)}});
}

// A state a handler sets decides the request, and "is saved in the profile by default"; else
// the runtime's default "normally prompts users" (ICoreWebView2PermissionRequestedEventArgs3
// put_SavesInProfile, [core] add_PermissionRequested), and the answer at the prompt is kept
// for the origin, as the browser keeps it. A state kept in the profile answers later requests
// without a prompt.
void WebViewObject::raise_permission_requested(const step::Permission& permission) {
  using Answer = step::Permission::Answer;
  const std::string origin = origin_of(utf8(source_.c_str()));
  auto* args = new PermissionRequested(standin_);
  permissions_.invoke(this, args);
  BrowserSession& session = standin_.session();
  shell::webview2::PermissionState state = args->state();
  const char* by = "handler";
  bool saved = false;
  if (state != shell::webview2::kPermissionStateDefault) {
    saved = args->saves_in_profile();
  } else if (const auto kept = session.saved_permission(origin, permission.kind)) {
    state = static_cast<shell::webview2::PermissionState>(*kept);
    by = "profile";
  } else {
    by = "prompt";
    standin_.log({{"call", "permission-prompt"},
                  {"kind", static_cast<int>(permission.kind)},
                  {"origin", origin}});
    if (permission.answer != Answer::dismiss) {
      state = permission.answer == Answer::allow ? shell::webview2::kPermissionStateAllow
                                                 : shell::webview2::kPermissionStateDeny;
      saved = true;
    }
  }
  if (saved) session.save_permission(origin, permission.kind, state);
  standin_.log({{"call", "permission-decided"},
                {"kind", static_cast<int>(permission.kind)},
                {"origin", origin},
                {"by", by},
                {"granted", state == shell::webview2::kPermissionStateAllow},
                {"handled", args->handled()},
                {"saved", saved},
                {"kept_in_profile", session.saved_permissions()}});
  args->Release();
}

// The runtime's menu for the target, which the program may edit; "If the host doesn't handle
// the event, WebView will display the default context menu" with what is left in it
// (CoreWebView2.ContextMenuRequested), unless default menus are off (ICoreWebView2Settings
// put_AreDefaultContextMenusEnabled).
void WebViewObject::raise_context_menu_requested(step::ContextMenu::Target target) {
  MenuItems* items = default_menu(standin_, target);
  auto* args = new MenuRequested(standin_, items, describe_target(standin_, target));
  menus_.invoke(this, args);
  const bool handled = args->handled();
  args->Release();
  const char* shown = handled                                     ? "context-menu-handled"
                      : !setting("AreDefaultContextMenusEnabled") ? "context-menu-disabled"
                                                                  : "context-menu-shown";
  json entry{{"call", shown}, {"target", target_name(target)}};
  if (std::string_view(shown) == "context-menu-shown") entry["items"] = items->names();
  standin_.log(entry);
}

// "The status bar is usually displayed in the lower left of the WebView and shows things such
// as the URI of a link when the user hovers over it" (ICoreWebView2Settings
// put_IsStatusBarEnabled).
void WebViewObject::hover_link(const std::string& uri) {
  if (!setting("IsStatusBarEnabled")) {
    standin_.log({{"call", "status-bar-off"}, {"uri", uri}});
    return;
  }
  standin_.log({{"call", "status-bar-shown"}, {"text", uri}});
}

shell::webview2::ServerCertificateErrorAction WebViewObject::raise_server_certificate_error(
    const std::wstring& uri) {
  auto* args = new ServerCertificateErrorDetected(standin_, uri);
  certificate_errors_.invoke(this, args);
  const shell::webview2::ServerCertificateErrorAction action = args->action();
  args->Release();
  standin_.log({{"call", "server-certificate-error"},
                {"uri", utf8(uri.c_str())},
                {"action", static_cast<int>(action)},
                {"handlers", !certificate_errors_.empty()}});
  return action;
}

// The interstitial is the runtime's own error page: it commits, with ContentLoading saying so
// (ICoreWebView2ContentLoadingEventArgs get_IsErrorPage).
void WebViewObject::show_tls_interstitial(const std::wstring& uri, UINT64 id) {
  standin_.log({{"call", "tls-interstitial"}, {"uri", utf8(uri.c_str())}});
  commit_document(uri, id, true);
  documents_.back().interstitial = true;
  if (error_page_enabled()) raise_content_loading(id, true);
}

std::optional<std::wstring> WebViewObject::interstitial_shown() const {
  if (shown_.empty() || !documents_[shown_.back()].interstitial) return std::nullopt;
  return documents_[shown_.back()].uri;
}

// "Clears all cached decisions to proceed with TLS certificate errors from the
// ServerCertificateErrorDetected event for all WebView2's sharing the same session"
// (ICoreWebView2_14 ClearServerCertificateErrorActions); the handler hears it later.
HRESULT WebViewObject::ClearServerCertificateErrorActions(
    shell::webview2::ClearServerCertificateErrorActionsHandler* handler) {
  STANDIN_ON_UI_THREAD("ClearServerCertificateErrorActions");
  if (gone_) return kInvalidState;
  standin_.session().clear_decisions();
  standin_.log({{"call", "clear-certificate-decisions"}});
  if (handler != nullptr) {
    handler->AddRef();
    standin_.post([handler] {
      handler->Invoke(S_OK);
      handler->Release();
    });
  }
  return S_OK;
}

// ---- the navigation player's part

std::shared_ptr<NavigationPlayer::Navigation> NavigationPlayer::under_way(
    const Navigation& navigation) const {
  for (const auto& candidate : under_way_) {
    if (candidate.get() == &navigation) return candidate;
  }
  return nullptr;
}

// "WebView2 before raising ServerCertificateErrorDetected raises a NavigationCompleted event
// with IsSuccess as FALSE" and a certificate status; unhandled, "WebView2 will show the
// default TLS interstitial error page"; a decision to always allow is cached "for the
// RequestUri's host ... and the ServerCertificateErrorDetected event won't be raised again"
// until ClearServerCertificateErrorActions (ICoreWebView2_14 add_ServerCertificateErrorDetected).
// Cancel "reject[s] the certificate and cancel[s] the request"
// (COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION): nothing of it follows.
void NavigationPlayer::play(Navigation& navigation, const event::CertificateError& error) {
  const std::shared_ptr<Navigation> self = under_way(navigation);
  const std::string uri = utf8(navigation.uri.c_str());
  const std::string host = host_of(uri);
  BrowserSession& session = standin_.session();
  bool goes_on = session.proceeds(host);
  if (goes_on) {
    standin_.log({{"call", "certificate-error-passed"}, {"uri", uri}, {"host", host}});
  } else {
    const NavigationResult refused{false, navigation.result.success
                                              ? shell::webview2::kWebErrorCertificateIsInvalid
                                              : navigation.result.status};
    web_view_.raise_navigation_completed(navigation.id, refused);
    switch (web_view_.raise_server_certificate_error(navigation.uri)) {
      case shell::webview2::kCertificateErrorAlwaysAllow:
        session.hold_decision(host);
        goes_on = true;
        break;
      case shell::webview2::kCertificateErrorCancel:
        standin_.log({{"call", "certificate-request-cancelled"}, {"uri", uri}});
        break;
      case shell::webview2::kCertificateErrorDefault:
        if (self) {
          standin_.post([this, self] {
            if (web_view_.gone() || self->ended) return;
            web_view_.show_tls_interstitial(self->uri, self->id);
          });
        }
        break;
    }
  }
  if (goes_on) navigation.result = NavigationResult{true, 0};
  if (!error.plays_rest) return;
  if (goes_on && self) return go_past_certificate(self, &error.then);
  // The navigation is over: a newer one does not replace it.
  if (self) std::erase(under_way_, self);
  run_steps(&error.then, 0);
}

void NavigationPlayer::go_past_certificate(const std::shared_ptr<Navigation>& navigation,
                                           const std::vector<Step>* then) {
  standin_.post([this, navigation, then] {
    if (web_view_.gone() || navigation->ended) return;
    web_view_.commit_document(navigation->uri, navigation->id, false);
    web_view_.raise_content_loading(navigation->id, false);
    standin_.post([this, navigation, then] {
      if (web_view_.gone() || navigation->ended) return;
      std::erase(under_way_, navigation);
      web_view_.raise_navigation_completed(navigation->id, NavigationResult{true, 0});
      run_steps(then, 0);
    });
  });
}

// window.open from a script, or a click on a link with target=_blank, which "Selecting an
// anchor tag with target" makes user-initiated (ICoreWebView2NewWindowRequestedEventArgs
// get_IsUserInitiated).
void NavigationPlayer::perform(const step::NewWindow& request) {
  if (request.link) click_into(standin_, web_view_);
  standin_.log({{"call", "new-window-asked"},
                {"uri", request.uri},
                {"from", request.link ? "link" : "script"}});
  web_view_.raise_new_window_requested(wide(request.uri), request.link);
}

void NavigationPlayer::perform(const step::ContextMenu& menu) {
  web_view_.raise_context_menu_requested(menu.target);
}

void NavigationPlayer::perform(const step::HoverLink& hover) { web_view_.hover_link(hover.uri); }

void NavigationPlayer::perform(const step::Permission& permission) {
  web_view_.raise_permission_requested(permission);
}

// Going on from the interstitial holds the decision for the host, and the page is loaded
// again, past the error this time.
void NavigationPlayer::perform(const step::Proceed&) {
  const auto interstitial = web_view_.interstitial_shown();
  if (!interstitial) {
    standin_.log({{"call", "proceed-refused"}, {"reason", "no interstitial on screen"}});
    return;
  }
  const std::string uri = utf8(interstitial->c_str());
  standin_.session().hold_decision(host_of(uri));
  standin_.log({{"call", "certificate-proceed"}, {"uri", uri}});
  start(*interstitial);
}

}  // namespace webview2_standin
