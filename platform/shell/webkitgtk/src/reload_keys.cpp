#include "reload_keys.h"

namespace shell::webkitgtk {
namespace {

gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer view) {
  if (!is_reload_shortcut(keyval, state)) return FALSE;
  static_cast<ViewLifecycle*>(view)->reload_requested();
  return TRUE;
}

}  // namespace

bool is_reload_shortcut(guint keyval, GdkModifierType state) {
  const auto modifiers = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK);
  if (keyval == GDK_KEY_F5) return (modifiers & GDK_ALT_MASK) == 0;
  return (keyval == GDK_KEY_r || keyval == GDK_KEY_R) && (modifiers & GDK_CONTROL_MASK) != 0 &&
         (modifiers & GDK_ALT_MASK) == 0;
}

void install_reload_keys(GtkWindow* window, ViewLifecycle& view) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), &view);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace shell::webkitgtk
