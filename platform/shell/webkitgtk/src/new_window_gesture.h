#pragma once

// WebKit itself asks for a new window only for window.open and a link with a target of its
// own (target=_blank). The usual gestures for another window or tab (a middle click, a
// Shift+click, a Ctrl+click on a link or a submit button) reach the shell as ordinary
// navigations of the view, with the button and the keys held: the browser is left to make
// them new windows. Other engines do so themselves (a new-window request), so the shell
// reads them as such too.

#include <gdk/gdk.h>

namespace shell::webkitgtk {

// Whether a navigation started by a click with `mouse_button` (0: not by a click) while
// `modifiers` were held asks for a window of its own.
bool asks_for_new_window(guint mouse_button, guint modifiers);

}  // namespace shell::webkitgtk
