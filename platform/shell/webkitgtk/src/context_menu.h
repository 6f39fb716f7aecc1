#pragma once

// WebKit's context menu as the kiosk's rule sees it (shell/backend/kiosk.h): its stock
// entries named by the rule's actions, and where the menu was asked for.

#include <webkit/webkit.h>

#include "shell/backend/kiosk.h"

namespace shell::webkitgtk {

kiosk::MenuAction menu_action(WebKitContextMenuAction action);

kiosk::MenuTarget menu_target(WebKitHitTestResult* hit);

// Takes out of `menu` every entry the rule does not keep at `target`. Whether anything is
// left to show.
bool keep_kiosk_entries(WebKitContextMenu* menu, kiosk::MenuTarget target);

}  // namespace shell::webkitgtk
