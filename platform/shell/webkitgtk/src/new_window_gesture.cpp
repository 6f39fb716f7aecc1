#include "new_window_gesture.h"

namespace shell::webkitgtk {

bool asks_for_new_window(guint mouse_button, guint modifiers) {
  if (mouse_button == 0) return false;
  return mouse_button == GDK_BUTTON_MIDDLE ||
         (modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) != 0;
}

}  // namespace shell::webkitgtk
