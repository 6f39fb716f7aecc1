// What the user does to the window and the web view (see user_actions.h).

#include "user_actions.h"

#include <nlohmann/json.hpp>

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
  standin.log({{"call", "window"},
               {"title", utf8(title)},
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

// As the system does: the question first, then the end, to every top-level window.
void end_session(Standin& standin, HWND window) {
  standin.log(
      {{"call", "end-session"},
       {"may_end", SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE}});
  PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
}

// A key pressed while the web view has the focus: the controller's AcceleratorKeyPressed
// first, "while the WebView is focused" (ICoreWebView2Controller add_AcceleratorKeyPressed),
// and, when the program leaves a reload key unhandled, the reload the runtime's own
// accelerator makes: only a key marked handled "prevents the WebView from performing the
// default action" (ICoreWebView2AcceleratorKeyPressedEventArgs get_Handled).
void press_key(Standin& standin, WebViewObject& web_view, const step::Key& key) {
  const UINT virtual_key = key.key == "F5" ? VK_F5 : static_cast<UINT>(key.key[0]);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  const BYTE control = keys[VK_CONTROL];
  keys[VK_CONTROL] = key.control ? 0x80 : 0;
  SetKeyboardState(keys);
  const bool handled = web_view.raise_accelerator_key_pressed(virtual_key);
  keys[VK_CONTROL] = control;
  SetKeyboardState(keys);
  standin.log({{"call", "key"}, {"key", key.key}, {"ctrl", key.control}, {"handled", handled}});
  const bool reload_key = virtual_key == VK_F5 || (key.control && virtual_key == 'R');
  if (!handled && reload_key) {
    standin.log({{"call", "runtime-reload"}, {"uri", utf8(web_view.source().c_str())}});
    web_view.start_navigation(web_view.source());
  }
}

}  // namespace webview2_standin
