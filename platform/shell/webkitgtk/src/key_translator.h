#pragma once

// WebKit learns which editing command a key press means (move the caret, delete a word,
// paste...) by handing every press, before the page sees it, to a GtkTextView of its own:
// a child of the web view that is never drawn. That text view also acts on some keys by
// itself, whatever the page does with them:
// - F7 toggles its cursor; GTK 4.8 then aborts the whole process on the cursor's next
//   blink (gtktextview.c: assertion failed: cursor_visible), since the view never shows;
// - Ctrl+. and Ctrl+; open GTK's emoji chooser over the window, which takes the keyboard
//   (a barcode scanner's digits go into its search field) until someone closes it;
// - Shift+F10 and the Menu key open the text view's own context menu (Cut, Copy, Paste,
//   Delete, Select All, Insert Emoji), over the page, whatever is under it.
// All three are turned off on that text view; the page still receives the keys.

#include <webkit/webkit.h>

namespace shell::webkitgtk {

// Quietens the key translator of `view`, a web view just made. False when the view has
// none (a WebKit that reads keys some other way): then there is nothing to quieten.
bool quiet_key_translator(WebKitWebView* view);

}  // namespace shell::webkitgtk
