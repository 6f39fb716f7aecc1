#pragma once

#include <gtk/gtk.h>

#include "shell/context.h"

namespace shell::webkitgtk {

// Gives the window the context's icon. GTK 4 only takes icons by theme name; the pixels
// are handed to the window's surface instead, once it exists, so no icon file has to be
// written anywhere. An icon whose data does not match its size is ignored.
void apply_window_icon(GtkWindow* window, const Icon& icon);

}  // namespace shell::webkitgtk
