#pragma once

#include <gtk/gtk.h>

namespace shell::webkitgtk {

// Centres the window on its monitor once its surface has its first real size. GTK 4 has
// no positioning call, so on X11 the surface is moved directly; elsewhere (Wayland) the
// compositor places windows and this does nothing.
void center_on_first_layout(GtkWindow* window);

}  // namespace shell::webkitgtk
