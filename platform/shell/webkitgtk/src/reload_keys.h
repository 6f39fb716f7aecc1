#pragma once

// F5 and Ctrl+R reload the page, as in any browser: a till has no other way to get a page
// back by hand.

#include <gtk/gtk.h>

#include "shell/backend/view_lifecycle.h"

namespace shell::webkitgtk {

bool is_reload_shortcut(guint keyval, GdkModifierType state);

// Catches the shortcuts on `window` before the page sees them and tells `view` a reload was
// asked for. `view` must outlive the window's controllers (it is the window's own view).
void install_reload_keys(GtkWindow* window, ViewLifecycle& view);

}  // namespace shell::webkitgtk
