#include "window.h"

#include "centering.h"
#include "reload_keys.h"
#include "window_icon.h"
#include "zoom_guard.h"

namespace shell::webkitgtk {

ShellWindow::ShellWindow(const WindowPlan& plan, const Services& services, ClosedHandler on_closed)
    : label_(plan.label), on_closed_(std::move(on_closed)) {
  window_ = GTK_WINDOW(gtk_window_new());
  view_ = std::make_unique<WebKitView>(plan, services, *this);
}

std::unique_ptr<ShellWindow> ShellWindow::open(const WindowPlan& plan, const Icon& icon,
                                               const Services& services, ClosedHandler on_closed) {
  std::unique_ptr<ShellWindow> self(new ShellWindow(plan, services, std::move(on_closed)));
  GtkWindow* window = self->window_;
  gtk_window_set_title(window, plan.title.c_str());
  gtk_window_set_default_size(window, plan.width, plan.height);
  if (plan.min_size) {
    gtk_widget_set_size_request(GTK_WIDGET(window), plan.min_size->first, plan.min_size->second);
  }
  gtk_window_set_resizable(window, plan.resizable);
  gtk_window_set_decorated(window, plan.decorated);
  gtk_window_set_deletable(window, plan.deletable);
  gtk_widget_set_focusable(GTK_WIDGET(window), plan.focusable);
  apply_window_icon(window, icon);
  if (plan.guard_zoom_keys) install_zoom_guard(window);
  install_reload_keys(window, self->view_->lifecycle());
  if (plan.centre) center_on_first_layout(window);
  gtk_window_set_child(window, self->view_->widget());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());

  self->view_->lifecycle().host_ready();
  if (plan.maximize) gtk_window_maximize(window);
  if (plan.fullscreen) gtk_window_fullscreen(window);
  // Shown once the view has asked for its first page (a task of default priority, which
  // runs first): showing a window holds the loop for tens of milliseconds (its surface, its
  // GL context, its first layout), and the page loads meanwhile only if it was asked for.
  if (plan.present) self->present_ = MainSource(g_idle_add(on_present, self.get()));
  return self;
}

gboolean ShellWindow::on_present(gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->present_.ended();
  if (self->open_) gtk_window_present(self->window_);
  return G_SOURCE_REMOVE;
}

ShellWindow::~ShellWindow() {
  if (!open_) return;
  // Silently: the application may already be going away.
  g_signal_handlers_disconnect_by_data(window_, this);
  open_ = false;
  view_->mark_closed();
  gtk_window_destroy(window_);
}

void ShellWindow::close() {
  if (open_) gtk_window_destroy(window_);
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (!self->open_) return;
  self->open_ = false;
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->view_->mark_closed();
  self->on_closed_();
}

}  // namespace shell::webkitgtk
