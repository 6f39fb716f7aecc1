#pragma once

// F5 and Ctrl+R reload the page, as in any browser: a till has no other way to get a page
// back by hand.

#include <gtk/gtk.h>

namespace shell::webkitgtk {

class WebKitView;

bool is_reload_shortcut(guint keyval, GdkModifierType state);

// Catches the shortcuts on `window` before the page sees them and asks `view` to reload.
// `view` must outlive the window's controllers (it is the window's own view).
void install_reload_keys(GtkWindow* window, WebKitView& view);

}  // namespace shell::webkitgtk
