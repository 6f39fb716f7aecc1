#include "context_menu.h"

#include <vector>

namespace shell::webkitgtk {

// Only the four plain edit actions have a name of the rule's; everything else (Delete,
// Paste As Plain Text, Insert Emoji, the Unicode and input-method submenus, separators,
// the link, image, media, history and spelling entries) is another entry.
kiosk::MenuAction menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return kiosk::MenuAction::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return kiosk::MenuAction::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return kiosk::MenuAction::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return kiosk::MenuAction::select_all;
    default:
      return kiosk::MenuAction::other;
  }
}

kiosk::MenuTarget menu_target(WebKitHitTestResult* hit) {
  return {.editable = webkit_hit_test_result_context_is_editable(hit) != FALSE,
          .selection = webkit_hit_test_result_context_is_selection(hit) != FALSE};
}

bool keep_kiosk_entries(WebKitContextMenu* menu, kiosk::MenuTarget target) {
  // Gathered first: removing an entry changes the list being read.
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    if (!kiosk::keeps_menu_entry(target,
                                 menu_action(webkit_context_menu_item_get_stock_action(item)))) {
      dropped.push_back(item);
    }
  }
  // The menu holds each entry's only reference: an entry goes with its removal, and is not
  // read again.
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

}  // namespace shell::webkitgtk
