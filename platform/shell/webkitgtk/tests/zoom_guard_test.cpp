// Which key presses the zoom guard swallows: the browser zoom shortcuts, and nothing else.

#include "zoom_guard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

namespace shell::webkitgtk {
namespace {

TEST(ZoomGuard, RecognisesTheZoomShortcutsOnly) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto none = static_cast<GdkModifierType>(0);
  struct Case {
    guint key;
    GdkModifierType state;
    bool zoom;
  };
  const std::vector<Case> cases{
      {GDK_KEY_plus, ctrl, true},  {GDK_KEY_equal, ctrl, true},  {GDK_KEY_minus, ctrl, true},
      {GDK_KEY_0, ctrl, true},     {GDK_KEY_KP_Add, ctrl, true}, {GDK_KEY_KP_Subtract, ctrl, true},
      {GDK_KEY_plus, none, false}, {GDK_KEY_0, none, false},     {GDK_KEY_a, ctrl, false},
      {GDK_KEY_1, ctrl, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_zoom_shortcut(c.key, c.state), c.zoom) << gdk_keyval_name(c.key);
  }
}

}  // namespace
}  // namespace shell::webkitgtk
