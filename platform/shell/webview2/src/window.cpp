#include "window.h"

#include <cmath>
#include <iterator>

#include "runtime_loader.h"
#include "task_string.h"

namespace shell::webview2 {
namespace {

constexpr wchar_t kWindowClass[] = L"HublotWindow";
constexpr UINT kBaseDpi = 96;

HINSTANCE this_module() { return GetModuleHandleW(nullptr); }

// The outer size of a window whose client area is `client` logical pixels at `dpi`.
SIZE outer_size(HWND window, const shell::Size& client, UINT dpi) {
  RECT rect{0, 0, static_cast<LONG>(std::lround(client.width * dpi / kBaseDpi)),
            static_cast<LONG>(std::lround(client.height * dpi / kBaseDpi))};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  AdjustWindowRectExForDpi(&rect, style, FALSE, extended, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

base::Result<void, std::string> ShellWindow::register_class() {
  WNDCLASSEXW window_class{};
  if (GetClassInfoExW(this_module(), kWindowClass, &window_class)) return {};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = this_module();
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) {
    return base::Err{"the window class cannot be registered: " +
                     describe_hresult(HRESULT_FROM_WIN32(GetLastError()))};
  }
  return {};
}

ShellWindow::ShellWindow(const WindowPlan& plan, const Services& services, WindowListener& listener)
    : label_(plan.label),
      inner_size_(plan.inner_size),
      min_inner_size_(plan.min_inner_size),
      centre_(plan.centre),
      fullscreen_(plan.fullscreen),
      listener_(listener),
      view_(plan, services, *this) {}

base::Result<std::unique_ptr<ShellWindow>, std::string> ShellWindow::open(
    const WindowPlan& plan, const shell::Icon& icon, const Services& services,
    WindowListener& listener) {
  if (auto registered = register_class(); !registered) return base::Err{registered.error()};

  std::unique_ptr<ShellWindow> self(new ShellWindow(plan, services, listener));
  // Made hidden at a default place: its DPI, hence its size, is known only once it exists
  // on a monitor.
  const HWND window = CreateWindowExW(plan.extended_style, kWindowClass, plan.title.c_str(),
                                      plan.style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, nullptr, nullptr, this_module(), self.get());
  if (window == nullptr) {
    return base::Err{"window " + plan.label +
                     " cannot be created: " + describe_hresult(HRESULT_FROM_WIN32(GetLastError()))};
  }
  self->icon_ = WindowIcon::from(icon);
  if (self->icon_.get() != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->icon_.get()));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->icon_.get()));
  }
  // The close button and Alt+F4 go through the system menu's close command.
  if (!plan.closable)
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  self->place();
  if (plan.show_command) {
    ShowWindow(window, *plan.show_command);
    UpdateWindow(window);
  }
  return self;
}

ShellWindow::~ShellWindow() {
  view_.lifecycle().closed();
  view_.close();
  if (window_ != nullptr) {
    // Silently: the listener may already be going away with the application.
    const HWND window = window_;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    window_ = nullptr;
    DestroyWindow(window);
  }
}

// The declared client size at the window's DPI, centred on the work area of the monitor
// that holds it; or that whole monitor, for a window in full screen.
void ShellWindow::place() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  const bool known =
      GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  if (fullscreen_ && known) {
    const RECT& all = monitor.rcMonitor;
    SetWindowPos(window_, nullptr, all.left, all.top, all.right - all.left, all.bottom - all.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  const UINT dpi = GetDpiForWindow(window_);
  const SIZE outer = outer_size(window_, inner_size_, dpi != 0 ? dpi : kBaseDpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (centre_ && known) {
    const RECT& work = monitor.rcWork;
    x = work.left + ((work.right - work.left) - outer.cx) / 2;
    y = work.top + ((work.bottom - work.top) - outer.cy) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(window_, nullptr, x, y, outer.cx, outer.cy, flags);
}

RECT ShellWindow::client_bounds() const {
  RECT client{};
  GetClientRect(window_, &client);
  return client;
}

namespace {

// The view's own timer is WebView2View::kTimer.
constexpr UINT_PTR kControllerTimer = WebView2View::kTimer + 1;

}  // namespace

void ShellWindow::ask_for_controller_after(std::chrono::milliseconds wait) {
  // A timer of the same window and number replaces the previous one.
  if (window_ != nullptr)
    SetTimer(window_, kControllerTimer, static_cast<UINT>(wait.count()), nullptr);
}

void ShellWindow::cancel_controller_wait() {
  if (window_ != nullptr) KillTimer(window_, kControllerTimer);
}

// A static text over the client area, read by screen readers and test tools as it is; the
// web view, once there, covers it and it goes.
void ShellWindow::show_without_web_view(const std::wstring& text) {
  if (notice_ != nullptr) {
    DestroyWindow(notice_);
    notice_ = nullptr;
  }
  if (window_ == nullptr || text.empty()) return;
  const RECT client = client_bounds();
  notice_ = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER,
                            client.left + 40, (client.bottom - client.top) / 2 - 40,
                            (client.right - client.left) - 80, 80, window_, nullptr, this_module(),
                            nullptr);
}

base::Result<void, std::string> ShellWindow::attach_web_view(ComPtr<Controller> controller) {
  if (window_ == nullptr) return base::Err{"window " + label_ + " has been closed"};
  auto attached = view_.attach(std::move(controller), client_bounds());
  if (attached) {
    started_ = true;
    cancel_controller_wait();
    show_without_web_view(L"");
  }
  return attached;
}

void ShellWindow::close() {
  if (window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK ShellWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<ShellWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ShellWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT ShellWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const UINT dpi = GetDpiForWindow(window_);
      if (min_inner_size_) {
        const SIZE outer = outer_size(window_, *min_inner_size_, dpi != 0 ? dpi : kBaseDpi);
        limits->ptMinTrackSize = POINT{outer.cx, outer.cy};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The system's suggestion keeps the client size in logical pixels on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) view_.set_bounds(client_bounds());
      return 0;
    // Back in front (Alt+Tab, a click, the task bar) or given the focus: the keyboard goes on
    // into the web view, which the runtime never does by itself.
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) view_.take_focus();
      break;
    case WM_SETFOCUS:
      view_.take_focus();
      return 0;
    case WM_MOVE:
      view_.parent_moved();
      return 0;
    case WM_TIMER:
      if (wparam == kControllerTimer) {
        KillTimer(window_, kControllerTimer);  // a window timer repeats
        listener_.controller_lost(*this);
        return 0;
      }
      if (wparam != WebView2View::kTimer) break;
      view_.timer_fired();
      return 0;
    case WebView2View::kTaskMessage:
      view_.run_posted_work();
      return 0;
    // The session ends (log-off, shut-down), or the Restart Manager closes the program to
    // update a file it holds (ENDSESSION_CLOSEAPP); the program registered itself to be
    // started again after it (App::run). Nothing is to be saved: it may end at once, and
    // closes as for a user's close, so the loop and the process end with status 0.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam != FALSE) DestroyWindow(window_);
      return 0;
    case WM_DESTROY: {
      view_.lifecycle().closed();
      view_.close();
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      listener_.window_closed();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace shell::webview2
