#pragma once

// One declared window: a GTK window holding one web view, set up from its WindowConfig.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "base/result.h"
#include "gobject_ref.h"
#include "services.h"
#include "shell/context.h"
#include "shell/web_view.h"
#include "web_view.h"

namespace shell::webkitgtk {

// Told when a window's widget has been destroyed (closed by the user, the window
// manager or the application).
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void window_closed() = 0;
};

class ShellWindow final : public Window {
 public:
  // Builds the window and its web view and starts loading the configured address.
  // Fails, without showing anything, when the declaration cannot be honoured.
  static base::Result<std::unique_ptr<ShellWindow>, std::string> open(const WindowConfig& config,
                                                                      const Icon& icon,
                                                                      const Services& services,
                                                                      WindowListener& listener);

  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::string_view label() const override { return label_; }
  WebView& web_view() override { return *view_; }

  GtkWindow* widget() const { return window_; }
  WebKitView& view() { return *view_; }
  bool is_open() const { return open_; }
  // Destroys the widget; the listener hears of it as for any other close.
  void close();

 private:
  ShellWindow(const WindowConfig& config, const Services& services, WindowListener& listener);
  static void on_destroy(GtkWidget* widget, gpointer self);

  std::string label_;
  WindowListener& listener_;
  // GTK owns toplevel windows until gtk_window_destroy; holding a reference of our own
  // would keep "destroy" from ever being emitted.
  GtkWindow* window_ = nullptr;
  std::unique_ptr<WebKitView> view_;
  bool open_ = true;
};

}  // namespace shell::webkitgtk
