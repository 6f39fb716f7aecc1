#pragma once

// One declared window: a Win32 top-level window holding one web view. Its client area is
// the declaration's inner size at 96 DPI, scaled to the monitor's DPI, centred on that
// monitor's work area; the web view fills it and follows it.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "services.h"
#include "shell/context.h"
#include "shell/web_view.h"
#include "web_view.h"
#include "window_icon.h"

namespace webview2 {

class ShellWindow;

// Told when a window has been destroyed (closed by the user, the session's end or the
// application).
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void window_closed() = 0;
  // The window's web view lost its controller with the runtime's browser process: it
  // needs a new one (ShellWindow::attach_web_view).
  virtual void controller_lost(ShellWindow& window) = 0;
};

class ShellWindow final : public shell::Window, private ViewSite {
 public:
  // Registers the window class once per process (idempotent).
  static base::Result<void, std::string> register_class();

  // Makes the window (shown when the declaration says so) and its web view, which stays
  // empty until attach_web_view. Fails, without showing anything, when the declaration
  // cannot be honoured or the system refuses the window.
  static base::Result<std::unique_ptr<ShellWindow>, std::string> open(
      const shell::WindowConfig& config, const shell::Icon& icon, const Services& services,
      WindowListener& listener);

  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::string_view label() const override { return label_; }
  shell::WebView& web_view() override { return view_; }

  HWND handle() const override { return window_; }
  bool is_open() const { return window_ != nullptr; }
  // Puts the runtime's controller for this window in place and opens the declared address.
  base::Result<void, std::string> attach_web_view(ComPtr<Controller> controller);
  // Destroys the window; the listener hears of it as for any other close.
  void close();
  // The system says the network is back.
  void network_available() { view_.network_available(); }

 private:
  ShellWindow(const shell::WindowConfig& config, const Services& services,
              WindowListener& listener);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  // ViewSite
  shell::Window& shell_window() override { return *this; }
  void controller_lost() override { listener_.controller_lost(*this); }
  RECT client_bounds() const;
  void place();

  std::string label_;
  std::string address_;
  shell::Size inner_size_;
  std::optional<shell::Size> min_inner_size_;
  std::optional<shell::Size> max_inner_size_;
  bool centered_ = false;
  WindowListener& listener_;
  WebView2View view_;
  WindowIcon icon_;
  HWND window_ = nullptr;
};

}  // namespace webview2
