#pragma once

// What of the engine's own browser may reach the person at a shell's window. A till is a
// kiosk: the cashier sees the application's page and nothing of the browser underneath
// (no second window, no browser menu, no prompt, no way past a refused certificate). The
// rules are the same on every engine; each backend turns its engine's requests into the
// questions below and carries out the answers.

#include <optional>

namespace shell::kiosk {

// A request for another window (window.open, a link with target=_blank, Shift+click, a
// middle click) is refused: no window opens and the page stays as it is. window.open gets
// nothing the page can use: null, or, where the engine gives no null (WebView2), a window
// that never loads anything. A window of its own would have no bridge, no recovery, and
// would take the keyboard (and the barcode scanner) away from the sale.
inline constexpr bool kOpensNewWindows = false;

// A page's request for a device or a capability (camera, microphone, location,
// notifications, clipboard reading, MIDI, ...) is denied at once: no prompt for the
// cashier, and nothing kept in the engine's profile, so that the next request is denied
// the same way.
inline constexpr bool kGrantsPermissions = false;

// An entry of the engine's context menu, as far as the rule tells them apart.
enum class MenuAction { cut, copy, paste, select_all, other };

// Where the menu was asked for (a right click, a long press, Shift+F10, the Menu key).
struct MenuTarget {
  bool editable = false;   // in a text field or other editable content
  bool selection = false;  // on selected text
};

// Whether the context menu keeps `action`: only the edit actions, and only in an editable
// field or on selected text. A menu left with no entry is not shown at all.
bool keeps_menu_entry(MenuTarget target, MenuAction action);

}  // namespace shell::kiosk
