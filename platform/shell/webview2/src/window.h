#pragma once

// One declared window: a Win32 top-level window holding one web view. Its client area is
// the declaration's inner size at 96 DPI, scaled to the monitor's DPI, centred on that
// monitor's work area (or the whole monitor when full screen); the web view fills it and
// follows it.

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "services.h"
#include "shell/backend/app_core.h"
#include "shell/context.h"
#include "web_view.h"
#include "window_icon.h"
#include "window_plan.h"

namespace shell::webview2 {

class ShellWindow;

// Told when a window has been destroyed (closed by the user, the session's end or the
// application), and when its web view needs a controller.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void window_closed() = 0;
  // The window's web view needs a controller (ShellWindow::attach_web_view): its own was
  // lost, or a wait for one is over.
  virtual void controller_lost(ShellWindow& window) = 0;
  // The runtime said its browser process is gone, taking every controller with it.
  virtual void browser_process_lost() = 0;
};

class ShellWindow final : public shell::HostedWindow, private ViewSite {
 public:
  // Registers the window class once per process (idempotent).
  static base::Result<void, std::string> register_class();

  // Makes the window (shown when the plan says so) and its web view, which stays empty until
  // attach_web_view. Fails, without showing anything, when the system refuses the window.
  static base::Result<std::unique_ptr<ShellWindow>, std::string> open(const WindowPlan& plan,
                                                                      const shell::Icon& icon,
                                                                      const Services& services,
                                                                      WindowListener& listener);

  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::string_view label() const override { return label_; }
  shell::WebView& web_view() override { return view_; }
  bool is_open() const override { return window_ != nullptr; }
  void close() override;
  shell::ViewLifecycle& lifecycle() override { return view_.lifecycle(); }

  HWND handle() const override { return window_; }
  // Puts the runtime's controller for this window in place; the view then opens its page.
  base::Result<void, std::string> attach_web_view(ComPtr<Controller> controller);
  // Whether a controller was ever attached: the window got past its start.
  bool started() const { return started_; }
  // Whether its web view has a controller now.
  bool has_controller() const { return view_.has_controller(); }
  // The listener hears controller_lost once `wait` is over, unless asked again meanwhile.
  void ask_for_controller_after(std::chrono::milliseconds wait);
  void cancel_controller_wait();
  // While the window has no web view, it says why in these words (empty: nothing).
  void show_without_web_view(const std::wstring& text);

 private:
  ShellWindow(const WindowPlan& plan, const Services& services, WindowListener& listener);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  // ViewSite
  shell::Window& shell_window() override { return *this; }
  void controller_lost() override { listener_.controller_lost(*this); }
  void browser_process_lost() override { listener_.browser_process_lost(); }
  RECT client_bounds() const;
  void place();

  std::string label_;
  shell::Size inner_size_;
  std::optional<shell::Size> min_inner_size_;
  bool centre_ = false;
  bool fullscreen_ = false;
  WindowListener& listener_;
  WebView2View view_;
  WindowIcon icon_;
  HWND window_ = nullptr;
  HWND notice_ = nullptr;  // a static text child, while there is no web view to show
  bool started_ = false;
};

}  // namespace shell::webview2
