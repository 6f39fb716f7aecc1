#include "key_translator.h"

namespace shell::webkitgtk {
namespace {

// Runs before the text view's own handler (the signal runs its class handler last), which
// it keeps from running.
void keep_cursor_as_it_is(GtkTextView* text_view, gpointer) {
  g_signal_stop_emission_by_name(text_view, "toggle-cursor-visible");
}

}  // namespace

bool quiet_key_translator(WebKitWebView* view) {
  bool found = false;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_TEXT_VIEW(child)) continue;
    found = true;
    // The hint is what GTK itself reads to enable its emoji action, whenever the view's
    // state changes; disabling the action alone would not last.
    gtk_text_view_set_input_hints(
        GTK_TEXT_VIEW(child),
        static_cast<GtkInputHints>(gtk_text_view_get_input_hints(GTK_TEXT_VIEW(child)) |
                                   GTK_INPUT_HINT_NO_EMOJI));
    // GTK leaves this action as it is set (it sets the emoji one again itself).
    gtk_widget_action_set_enabled(child, "menu.popup", FALSE);
    // The text view goes with the web view, and the handler holds nothing: there is no
    // connection to let go of.
    g_signal_connect(child, "toggle-cursor-visible", G_CALLBACK(keep_cursor_as_it_is), nullptr);
  }
  return found;
}

}  // namespace shell::webkitgtk
