// What the user does to the window and the web view (see user_actions.h).

#include "user_actions.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "host_window.h"
#include "web_view.h"

namespace webview2_standin {
namespace {

using nlohmann::json;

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

}  // namespace

void resize_window(Standin& standin, HWND window, const step::Resize& resize) {
  SetWindowPos(window, nullptr, 0, 0, resize.width, resize.height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(window, &client);
  standin.log({{"call", "resized"},
               {"asked", json::array({resize.width, resize.height})},
               {"client", json::array({client.right, client.bottom})}});
}

void inspect_window(Standin& standin, HWND window) {
  RECT client{}, outer{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto big = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  const auto small = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
  const HANDLE exe_icon =
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
  // What the window says in words of its own: the static texts among its children.
  json texts = json::array();
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    if (lstrcmpiW(kind, L"Static") != 0 || !IsWindowVisible(child)) continue;
    wchar_t text[1024] = {};
    GetWindowTextW(child, text, 1024);
    texts.push_back(utf8(text));
  }
  standin.log({{"call", "window"},
               {"title", utf8(title)},
               {"texts", texts},
               {"client", json::array({client.right, client.bottom})},
               {"outer", rect_json(outer)},
               {"work_area", rect_json(monitor.rcWork)},
               {"visible", IsWindowVisible(window) != FALSE},
               {"resizable", (style & WS_THICKFRAME) != 0},
               {"menu", GetMenu(window) != nullptr},
               {"icon_big", icon_size(big)},
               {"icon_small", icon_size(small)},
               {"executable_icon", exe_icon != nullptr}});
  if (exe_icon != nullptr) DestroyIcon(static_cast<HICON>(exe_icon));
}

void close_window(Standin& standin, HWND window) {
  standin.log({{"call", "close-window"}});
  PostMessageW(window, WM_CLOSE, 0, 0);
}

// As the system does: the question first, then the end, to every top-level window. The
// Restart Manager, closing a program to update a file it holds, asks the same with
// ENDSESSION_CLOSEAPP (the Restart Manager's "Guidelines for Applications").
void end_session(Standin& standin, HWND window, bool restart_manager) {
  const LPARAM reason = restart_manager ? ENDSESSION_CLOSEAPP : ENDSESSION_LOGOFF;
  standin.log({{"call", "end-session"},
               {"restart_manager", restart_manager},
               {"may_end", SendMessageW(window, WM_QUERYENDSESSION, 0, reason) != FALSE}});
  PostMessageW(window, WM_ENDSESSION, TRUE, reason);
}

// The user clicks into the web view: "WebView changes focus through user interaction
// including selecting into a WebView" (CoreWebView2Controller.MoveFocus).
void click_into(Standin& standin, WebViewObject& web_view) {
  if (web_view.host_window() != nullptr) SetFocus(web_view.host_window());
  standin.log(
      {{"call", "click"}, {"focus", focus_holder(web_view.host_window(), web_view.parent())}});
}

namespace {

// A key goes where the keyboard focus is: to the page only while the web view has it. A
// window of the program gets the key's own messages, as from the keyboard.
const char* deliver_key(WebViewObject& web_view, UINT virtual_key) {
  const char* holder = focus_holder(web_view.host_window(), web_view.parent());
  if (std::string_view(holder) == "program") {
    const HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, virtual_key, 1);
    PostMessageW(focus, WM_KEYUP, virtual_key, 0xC0000001);
  }
  return holder;
}

UINT virtual_key_of(const std::string& key) {
  if (key == "F3") return VK_F3;
  if (key == "F5") return VK_F5;
  if (key == "F7") return VK_F7;
  if (key == "Left") return VK_LEFT;
  return static_cast<UINT>(key[0]);  // a capital letter is its own virtual key
}

// What the runtime's browser does with one of its keys, or nothing for a key of the page's.
// The keys are those "that access features specific to a web browser" (ICoreWebView2Settings3
// put_AreBrowserAcceleratorKeysEnabled: find, print, reload, back and forward, ...); saving
// the page and the caret browsing prompt are the browser's as well.
const char* browser_action(UINT virtual_key, bool control, bool alt) {
  if (virtual_key == VK_F5 || (control && virtual_key == 'R')) return "reload";
  if (control && virtual_key == 'P') return "print-preview";
  if (virtual_key == VK_F3 || (control && virtual_key == 'F')) return "find-bar";
  if (control && virtual_key == 'S') return "save-as-dialog";
  if (alt && virtual_key == VK_LEFT) return "history-back";
  if (virtual_key == VK_F7) return "caret-browsing-prompt";
  return nullptr;
}

// The browser's own action for a key nobody handled, while its browser keys are on.
void browser_default(Standin& standin, WebViewObject& web_view, const step::Key& key,
                     std::string_view action) {
  if (!web_view.setting("AreBrowserAcceleratorKeysEnabled")) {
    standin.log({{"call", "browser-key-off"}, {"key", key.key}, {"action", action}});
    return;
  }
  if (action == "reload") {
    standin.log({{"call", "runtime-reload"}, {"uri", utf8(web_view.source().c_str())}});
    web_view.start_navigation(web_view.source());
    return;
  }
  standin.log({{"call", "browser-key-default"}, {"key", key.key}, {"action", action}});
  if (action == "history-back") web_view.go_back();
}

}  // namespace

// A key pressed in the web view: the controller's AcceleratorKeyPressed first, "while the
// WebView is focused", for a key held with Ctrl or Alt or one that types no character
// (ICoreWebView2Controller add_AcceleratorKeyPressed), a key held with Alt as a system key;
// then, for a browser key the program leaves unhandled, what the runtime's browser does with
// it: only a key marked handled "prevents the WebView from performing the default action"
// (ICoreWebView2AcceleratorKeyPressedEventArgs get_Handled), and the browser keys setting
// "has no effect on the AcceleratorKeyPressed event" (ICoreWebView2Settings3).
void press_key(Standin& standin, WebViewObject& web_view, const step::Key& key) {
  const UINT virtual_key = virtual_key_of(key.key);
  if (key.click) click_into(standin, web_view);
  const bool focused = GetFocus() != nullptr && GetFocus() == web_view.host_window();
  const bool types_character = virtual_key >= 'A' && virtual_key <= 'Z';
  const bool accelerator = key.control || key.alt || !types_character;
  bool handled = false;
  if (focused && accelerator) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE control = keys[VK_CONTROL];
    const BYTE menu = keys[VK_MENU];
    keys[VK_CONTROL] = key.control ? 0x80 : 0;
    keys[VK_MENU] = key.alt ? 0x80 : 0;
    SetKeyboardState(keys);
    handled = web_view.raise_accelerator_key_pressed(virtual_key, key.alt);
    keys[VK_CONTROL] = control;
    keys[VK_MENU] = menu;
    SetKeyboardState(keys);
  }
  const char* reached = focused ? "web-view" : deliver_key(web_view, virtual_key);
  standin.log({{"call", "key"},
               {"key", key.key},
               {"ctrl", key.control},
               {"alt", key.alt},
               {"handled", handled},
               {"reached", reached}});
  const char* action = browser_action(virtual_key, key.control, key.alt);
  if (focused && !handled && action != nullptr) browser_default(standin, web_view, key, action);
}

// A keyboard wedge types as a keyboard does, into whatever has the focus: the page only
// while the web view has it. Digits, capitals and Enter type characters: none is an
// accelerator key.
void type_text(Standin& standin, WebViewObject& web_view, const step::Type& type) {
  std::string reached_page;
  std::string reached_elsewhere;
  std::string where;
  for (const char c : type.text) {
    const UINT virtual_key = c == '\n' ? VK_RETURN : static_cast<UINT>(c);
    const bool focused = GetFocus() != nullptr && GetFocus() == web_view.host_window();
    const char* holder = focused ? "web-view" : deliver_key(web_view, virtual_key);
    (focused ? reached_page : reached_elsewhere).push_back(c);
    if (where.empty() || where.find(holder) == std::string::npos) {
      where += where.empty() ? holder : std::string(",") + holder;
    }
  }
  standin.log({{"call", "typed"},
               {"text", type.text},
               {"page", reached_page},
               {"elsewhere", reached_elsewhere},
               {"reached", where}});
}

// Another application takes the focus: the program's window is deactivated and its web view
// loses the focus; when the user comes back, Windows gives the focus to the program's window
// (DefWindowProc on WM_ACTIVATE), not to the web view: the host moves it there itself, with
// MoveFocus, when its window is activated or gets the focus (ICoreWebView2Controller
// MoveFocus).
void move_user_focus(Standin& standin, WebViewObject& web_view, const step::Focus& focus) {
  const char* what = "click";
  switch (focus.kind) {
    case step::Focus::Kind::click:
      return click_into(standin, web_view);
    case step::Focus::Kind::deactivate: {
      what = "deactivate";
      const HWND other = other_application_window();
      SetForegroundWindow(other);
      SetActiveWindow(other);
      SetFocus(other);
      break;
    }
    case step::Focus::Kind::activate:
      what = "activate";
      SetForegroundWindow(web_view.parent());
      SetActiveWindow(web_view.parent());
      break;
  }
  standin.log({{"call", what},
               {"active_is_program", GetActiveWindow() == web_view.parent()},
               {"focus", focus_holder(web_view.host_window(), web_view.parent())}});
}

}  // namespace webview2_standin
