#include "window_icon.h"

#include "glib_handles.h"

namespace shell::webkitgtk {
namespace {

constexpr const char* kTextureKey = "hublot-window-icon";

void on_realize(GtkWidget* widget, gpointer) {
  auto* texture = static_cast<GdkTexture*>(g_object_get_data(G_OBJECT(widget), kTextureKey));
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (texture == nullptr || surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  GList icons{texture, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &icons);
}

}  // namespace

void apply_window_icon(GtkWindow* window, const Icon& icon) {
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return;
  const auto pixels = GBytesRef::adopt(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto texture = GObjectRef<GdkTexture>::adopt(
      gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                             GDK_MEMORY_R8G8B8A8, pixels.get(), std::size_t{icon.width} * 4));
  // The window keeps the texture, and lets it go when it goes.
  g_object_set_data_full(G_OBJECT(window), kTextureKey, texture.release(), g_object_unref);
  // After GTK's own realize handler, which sets the (empty) themed icon list.
  g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), nullptr);
}

}  // namespace shell::webkitgtk
