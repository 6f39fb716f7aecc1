#pragma once

// What the user does to the program's window and web view, as a scenario scripts it:
// drag the window to a size, look at it, close it, log off, press a key in the web view,
// scan a barcode, click into the web view, switch to another application and back.
// Each goes through the window system, or the runtime's own key handling, as the real
// action would, and is logged with what it did.

#include <windows.h>

#include "scenario.h"
#include "standin.h"

namespace webview2_standin {

class WebViewObject;

void resize_window(Standin& standin, HWND window, const step::Resize& resize);
// Logs the window as a user would see it: size, place, title, icons, frame.
void inspect_window(Standin& standin, HWND window);
void close_window(Standin& standin, HWND window);
void end_session(Standin& standin, HWND window, bool restart_manager);
// The user clicks into the web view, which takes the keyboard focus.
void click_into(Standin& standin, WebViewObject& web_view);
void press_key(Standin& standin, WebViewObject& web_view, const step::Key& key);
void type_text(Standin& standin, WebViewObject& web_view, const step::Type& type);
void move_user_focus(Standin& standin, WebViewObject& web_view, const step::Focus& focus);

}  // namespace webview2_standin
