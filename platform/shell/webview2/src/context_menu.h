#pragma once

// The runtime's context menu as the kiosk rule keeps it (shell/backend/kiosk.h): the runtime
// hands the menu it is about to show, the entries the rule does not keep are taken out, and a
// menu left with no entry is not shown at all.

#include <string_view>

#include "shell/backend/kiosk.h"
#include "webview2_api.h"

namespace shell::webview2 {

// What the rule calls one of the runtime's entries, from the unlocalised name the runtime
// gives it ("cut", "copy", "paste", "selectAll": ICoreWebView2ContextMenuItem get_Name). Only a
// command is an action; a separator or a submenu is not.
shell::kiosk::MenuAction menu_action(std::u16string_view name, ContextMenuItemKind kind);

// Where the menu was asked for, as the rule tells places apart. A target the runtime does not
// describe is taken for the page, which keeps nothing.
shell::kiosk::MenuTarget menu_target(ContextMenuTarget& target);

// Takes out of the menu every entry the rule does not keep for its target, and marks the
// event handled when none is left, so that the runtime shows nothing.
void keep_kiosk_entries(ContextMenuRequestedArgs& args);

}  // namespace shell::webview2
