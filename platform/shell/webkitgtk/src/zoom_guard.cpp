#include "zoom_guard.h"

namespace shell::webkitgtk {
namespace {

gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) {
  return is_zoom_shortcut(keyval, state) ? TRUE : FALSE;
}

gboolean on_scroll(GtkEventControllerScroll* controller, double, double, gpointer) {
  const GdkModifierType state =
      gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  return (state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

}  // namespace

bool is_zoom_shortcut(guint keyval, GdkModifierType state) {
  if ((state & GDK_CONTROL_MASK) == 0) return false;
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return true;
    default:
      return false;
  }
}

void install_zoom_guard(GtkWindow* window) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);

  GtkEventController* wheel = gtk_event_controller_scroll_new(
      static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES));
  gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
  g_signal_connect(wheel, "scroll", G_CALLBACK(on_scroll), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), wheel);
}

}  // namespace shell::webkitgtk
