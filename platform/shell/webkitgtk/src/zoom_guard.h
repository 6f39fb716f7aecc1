#pragma once

#include <gtk/gtk.h>

namespace shell::webkitgtk {

// Swallows the browser zoom shortcuts (Ctrl with +, -, = or 0, and Ctrl with the wheel)
// before any child widget sees them: the controllers run in the capture phase.
void install_zoom_guard(GtkWindow* window);

// Whether a key press with `state` is one of those shortcuts.
bool is_zoom_shortcut(guint keyval, GdkModifierType state);

}  // namespace shell::webkitgtk
