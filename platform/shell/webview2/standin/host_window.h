#pragma once

// The runtime's own window inside the program's: the runtime puts a child window of its own
// in the window a web view is made for, and that child is what holds the keyboard focus
// while the web view has it. Keys reach the page only then; otherwise they go to whichever
// window has the focus.

#include <windows.h>

#include <functional>
#include <string>

#include "standin.h"

namespace webview2_standin {

// A child of `parent` covering its client area, made at once; `destroyed` runs when the
// child is destroyed, as it is inside the parent's DestroyWindow, before that returns.
HWND make_host_window(Standin& standin, HWND parent, std::function<void()> destroyed);

// A top-level window of another application, which can take the focus from the program's.
HWND other_application_window();

// A popup window of the runtime's own, opened for a new-window request nobody handled: a
// top-level window titled with its address, which takes the keyboard focus as a new window
// does.
HWND open_popup_window(const std::wstring& address);

// Destroys the other application's window and unregisters the classes: the library is
// going, and a class outlives the library that registered it.
void forget_host_windows();

// The window that has the keyboard focus, as the log names it: "web-view" for `host`,
// "program" for the program's window or one of its own children, "other" for any other,
// "none".
const char* focus_holder(HWND host, HWND program);

}  // namespace webview2_standin
