// Which key presses reload the page: F5 and Ctrl+R, whatever else is held but Alt.

#include "reload_keys.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace shell::webkitgtk {
namespace {

TEST(ReloadKeys, F5AndCtrlRButNotOtherCombinations) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto none = static_cast<GdkModifierType>(0);
  EXPECT_TRUE(is_reload_shortcut(GDK_KEY_F5, none));
  EXPECT_TRUE(is_reload_shortcut(GDK_KEY_F5, ctrl));
  EXPECT_TRUE(is_reload_shortcut(GDK_KEY_r, ctrl));
  EXPECT_TRUE(is_reload_shortcut(GDK_KEY_R, static_cast<GdkModifierType>(ctrl | GDK_SHIFT_MASK)));
  EXPECT_FALSE(is_reload_shortcut(GDK_KEY_r, none));
  EXPECT_FALSE(is_reload_shortcut(GDK_KEY_F5, GDK_ALT_MASK));
  EXPECT_FALSE(is_reload_shortcut(GDK_KEY_F4, none));
  EXPECT_FALSE(is_reload_shortcut(GDK_KEY_t, ctrl));
}

}  // namespace
}  // namespace shell::webkitgtk
