// The context menu a till keeps: each engine maps its own entries to these actions, so the
// table below is what a right click or a long press shows on both.

#include "shell/backend/kiosk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::kiosk {
namespace {

TEST(Kiosk, TheContextMenuKeepsOnlyEditActionsAndOnlyWhereThereIsTextToEdit) {
  const std::vector<MenuAction> all{MenuAction::cut, MenuAction::copy, MenuAction::paste,
                                    MenuAction::select_all, MenuAction::other};
  struct Case {
    const char* where;
    MenuTarget target;
    std::vector<MenuAction> kept;
  };
  const std::vector<Case> cases{
      {"on the page", {false, false}, {}},
      {"in a text field",
       {true, false},
       {MenuAction::cut, MenuAction::copy, MenuAction::paste, MenuAction::select_all}},
      {"on selected text",
       {false, true},
       {MenuAction::cut, MenuAction::copy, MenuAction::paste, MenuAction::select_all}},
      {"on selected text in a field",
       {true, true},
       {MenuAction::cut, MenuAction::copy, MenuAction::paste, MenuAction::select_all}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<MenuAction> kept;
    for (const MenuAction action : all) {
      if (keeps_menu_entry(c.target, action)) kept.push_back(action);
    }
    EXPECT_EQ(kept, c.kept);
  }
}

}  // namespace
}  // namespace shell::kiosk
