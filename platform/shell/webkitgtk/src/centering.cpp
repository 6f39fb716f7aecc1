#include "centering.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace shell::webkitgtk {
namespace {

// At map time the surface is still 1x1; the first layout carries the size to centre.
void on_layout(GdkSurface* surface, int width, int height, gpointer) {
  g_signal_handlers_disconnect_by_func(surface, reinterpret_cast<gpointer>(on_layout), nullptr);
  GdkDisplay* display = gdk_surface_get_display(surface);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int x = area.x + (area.width - width) / 2;
  const int y = area.y + (area.height - height) / 2;
  XMoveWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
              (x > area.x ? x : area.x) * scale, (y > area.y ? y : area.y) * scale);
}

void on_realize(GtkWidget* widget, gpointer) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface != nullptr) g_signal_connect(surface, "layout", G_CALLBACK(on_layout), nullptr);
}

}  // namespace

void center_on_first_layout(GtkWindow* window) {
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);
}

}  // namespace shell::webkitgtk
