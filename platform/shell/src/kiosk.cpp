/*
 * Keeps a menu entry only for cut, copy, paste and select all, and only over something editable or
 * selected.
 */
#include "shell/backend/kiosk.h"

namespace shell::kiosk {

bool keeps_menu_entry(MenuTarget target, MenuAction action) {
  if (!target.editable && !target.selection) return false;
  switch (action) {
    case MenuAction::cut:
    case MenuAction::copy:
    case MenuAction::paste:
    case MenuAction::select_all:
      return true;
    case MenuAction::other:
      break;
  }
  return false;
}

}  // namespace shell::kiosk
