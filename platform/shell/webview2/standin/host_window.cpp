// The runtime's window inside the program's, and another application's window (see
// host_window.h).

#include "host_window.h"

#include <memory>

namespace webview2_standin {
namespace {

constexpr wchar_t kHostClass[] = L"HublotWebView2StandinHost";
constexpr wchar_t kOtherClass[] = L"HublotWebView2StandinOtherApplication";
constexpr wchar_t kPopupClass[] = L"HublotWebView2StandinPopup";

HWND g_other = nullptr;  // the other application's window, made once

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    // Taken out first: what it runs may not come back here.
    std::unique_ptr<std::function<void()>> destroyed(
        reinterpret_cast<std::function<void()>*>(SetWindowLongPtrW(window, GWLP_USERDATA, 0)));
    if (destroyed && *destroyed) (*destroyed)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW window_class{};
  if (GetClassInfoW(standin_module(), name, &window_class)) return;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = standin_module();
  window_class.lpszClassName = name;
  RegisterClassW(&window_class);
}

}  // namespace

HWND make_host_window(Standin& standin, HWND parent, std::function<void()> destroyed) {
  register_class(kHostClass, host_procedure);
  RECT client{};
  GetClientRect(parent, &client);
  const HWND host =
      CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                      client.right, client.bottom, parent, nullptr, standin_module(), nullptr);
  if (host == nullptr) {
    standin.log({{"call", "host-window-refused"}, {"error", GetLastError()}});
    return nullptr;
  }
  SetWindowLongPtrW(host, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(new std::function<void()>(std::move(destroyed))));
  return host;
}

HWND other_application_window() {
  if (g_other != nullptr && IsWindow(g_other)) return g_other;
  register_class(kOtherClass, DefWindowProcW);
  g_other = CreateWindowExW(0, kOtherClass, L"Autre application", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            0, 0, 400, 300, nullptr, nullptr, standin_module(), nullptr);
  return g_other;
}

HWND open_popup_window(const std::wstring& address) {
  register_class(kPopupClass, DefWindowProcW);
  const HWND popup =
      CreateWindowExW(0, kPopupClass, address.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                      640, 480, nullptr, nullptr, standin_module(), nullptr);
  if (popup == nullptr) return nullptr;
  SetForegroundWindow(popup);
  SetActiveWindow(popup);
  SetFocus(popup);
  return popup;
}

void forget_host_windows() {
  if (g_other != nullptr && IsWindow(g_other)) DestroyWindow(g_other);
  g_other = nullptr;
  UnregisterClassW(kOtherClass, standin_module());
  UnregisterClassW(kPopupClass, standin_module());
  UnregisterClassW(kHostClass, standin_module());
}

const char* focus_holder(HWND host, HWND program) {
  const HWND focus = GetFocus();
  if (focus == nullptr) return "none";
  if (host != nullptr && focus == host) return "web-view";
  if (program != nullptr && (focus == program || IsChild(program, focus))) return "program";
  return "other";
}

}  // namespace webview2_standin
