/*
 * Filters the runtime's context menu in place before it is shown. keep_kiosk_entries takes the
 * target and the entries from the event, puts them in the rule's terms through menu_target and
 * action_of, and removes what keeps_menu_entry turns down. A target property that cannot be read
 * counts as false, and an entry that cannot be read as MenuAction::other.
 */
#include "context_menu.h"

#include "com_ptr.h"
#include "task_string.h"

namespace shell::webview2 {

using shell::kiosk::MenuAction;

MenuAction menu_action(std::u16string_view name, ContextMenuItemKind kind) {
  if (kind != kMenuItemCommand) return MenuAction::other;
  static constexpr struct {
    std::u16string_view name;
    MenuAction action;
  } kActions[] = {
      {u"cut", MenuAction::cut},
      {u"copy", MenuAction::copy},
      {u"paste", MenuAction::paste},
      {u"selectAll", MenuAction::select_all},
  };
  // The match is exact, case included: "selectAll" gives select_all, "SelectAll" gives other.
  for (const auto& known : kActions) {
    if (known.name == name) return known.action;
  }
  return MenuAction::other;
}

shell::kiosk::MenuTarget menu_target(ContextMenuTarget& target) {
  BOOL editable = FALSE;
  BOOL selection = FALSE;
  if (FAILED(target.get_IsEditable(&editable))) editable = FALSE;
  if (FAILED(target.get_HasSelection(&selection))) selection = FALSE;
  return {.editable = editable != FALSE, .selection = selection != FALSE};
}

namespace {

// An entry the runtime cannot describe is not one the rule keeps.
MenuAction action_of(ContextMenuItemCollection& items, UINT32 index) {
  ComPtr<ContextMenuItem> item;
  if (FAILED(items.GetValueAtIndex(index, item.put())) || !item) return MenuAction::other;
  TaskString name;
  ContextMenuItemKind kind = kMenuItemSeparator;
  if (FAILED(item->get_Name(name.put())) || FAILED(item->get_Kind(&kind))) {
    return MenuAction::other;
  }
  return menu_action(name.view(), kind);
}

}  // namespace

void keep_kiosk_entries(ContextMenuRequestedArgs& args) {
  ComPtr<ContextMenuTarget> target;
  ComPtr<ContextMenuItemCollection> items;
  if (FAILED(args.get_ContextMenuTarget(target.put())) || !target ||
      FAILED(args.get_MenuItems(items.put())) || !items) {
    args.put_Handled(TRUE);  // a menu nothing is known of is not shown
    return;
  }
  const shell::kiosk::MenuTarget where = menu_target(*target.get());
  UINT32 count = 0;
  // A count of 0 never enters the loop, because index-- > 0 compares before it decrements; a count
  // of 3 visits 2, 1 and 0.
  if (FAILED(items->get_Count(&count))) count = 0;
  // From the end, so that the entries still to look at keep their places.
  for (UINT32 index = count; index-- > 0;) {
    if (!shell::kiosk::keeps_menu_entry(where, action_of(*items.get(), index))) {
      items->RemoveValueAtIndex(index);
    }
  }
  UINT32 left = 0;
  // Counted afresh, because the result of RemoveValueAtIndex is not looked at; a count that cannot
  // be read hides the menu too.
  if (FAILED(items->get_Count(&left)) || left == 0) args.put_Handled(TRUE);
}

}  // namespace shell::webview2
