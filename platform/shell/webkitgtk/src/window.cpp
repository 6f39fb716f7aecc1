#include "window.h"

#include <cmath>

#include "centering.h"
#include "reload_keys.h"
#include "url/url.h"
#include "window_icon.h"
#include "zoom_guard.h"

namespace shell::webkitgtk {
namespace {

int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

bool valid_size(const Size& size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 &&
         size.height >= 1 && size.width <= 100000 && size.height <= 100000;
}

}  // namespace

ShellWindow::ShellWindow(const WindowConfig& config, const Services& services,
                         WindowListener& listener)
    : label_(config.label), listener_(listener) {
  window_ = GTK_WINDOW(gtk_window_new());
  view_ = std::make_unique<WebKitView>(config, services, *this);
}

base::Result<std::unique_ptr<ShellWindow>, std::string> ShellWindow::open(
    const WindowConfig& config, const Icon& icon, const Services& services,
    WindowListener& listener) {
  if (config.label.empty()) return base::Err{std::string("a window has an empty label")};
  if (!valid_size(config.inner_size)) {
    return base::Err{"window " + config.label + " has an invalid inner size"};
  }
  if (config.min_inner_size && !valid_size(*config.min_inner_size)) {
    return base::Err{"window " + config.label + " has an invalid minimum size"};
  }
  if (!url::Url::parse(config.url)) {
    return base::Err{"window " + config.label + " has an invalid address: " + config.url};
  }

  std::unique_ptr<ShellWindow> self(new ShellWindow(config, services, listener));
  GtkWindow* window = self->window_;
  gtk_window_set_title(window, config.title.c_str());
  // The default size is the content size: GTK adds its own decorations, if any, outside.
  gtk_window_set_default_size(window, logical_pixels(config.inner_size.width),
                              logical_pixels(config.inner_size.height));
  if (config.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(window), logical_pixels(config.min_inner_size->width),
                                logical_pixels(config.min_inner_size->height));
  }
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_widget_set_focusable(GTK_WIDGET(window), config.focusable);
  apply_window_icon(window, icon);
  if (!config.zoom_hotkeys) install_zoom_guard(window);
  install_reload_keys(window, *self->view_);
  if (config.centered) center_on_first_layout(window);
  gtk_window_set_child(window, self->view_->widget());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());

  self->view_->load(config.url);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (config.visible) gtk_window_present(window);
  return self;
}

ShellWindow::~ShellWindow() {
  if (!open_) return;
  // Silently: the listener may already be going away with the application.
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
  self->listener_.window_closed();
}

}  // namespace shell::webkitgtk
