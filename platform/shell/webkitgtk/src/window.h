#pragma once

// One declared window: a GTK window holding one web view, set up from its plan.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "glib_handles.h"
#include "services.h"
#include "shell/backend/app_core.h"
#include "shell/context.h"
#include "web_view.h"
#include "window_plan.h"

namespace shell::webkitgtk {

class ShellWindow final : public HostedWindow {
 public:
  // Called once the window's widget has been destroyed (closed by the user, the window
  // manager or the application).
  using ClosedHandler = std::function<void()>;

  // Builds the window and its web view; on the next turn of the loop the view opens the
  // plan's address, then the window is shown.
  static std::unique_ptr<ShellWindow> open(const WindowPlan& plan, const Icon& icon,
                                           const Services& services, ClosedHandler on_closed);

  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::string_view label() const override { return label_; }
  WebView& web_view() override { return *view_; }
  bool is_open() const override { return open_; }
  void close() override;
  ViewLifecycle& lifecycle() override { return view_->lifecycle(); }

 private:
  ShellWindow(const WindowPlan& plan, const Services& services, ClosedHandler on_closed);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_present(gpointer self);

  std::string label_;
  ClosedHandler on_closed_;
  // GTK owns toplevel windows until gtk_window_destroy; holding a reference of our own
  // would keep "destroy" from ever being emitted.
  GtkWindow* window_ = nullptr;
  std::unique_ptr<WebKitView> view_;
  MainSource present_;
  bool open_ = true;
};

}  // namespace shell::webkitgtk
