// Every window setting this backend declares it gives is read, and no other: the plan is the
// only place the backend reads the declaration.

#include "window_plan.h"

#include <gtest/gtest.h>

namespace shell::webkitgtk {
namespace {

TEST(WindowPlan, ReadsExactlyTheSettingsTheBackendDeclares) {
  WindowConfig window;
  const WindowSettings settings(window);
  static_cast<void>(plan_window(settings));
  EXPECT_EQ(settings.settings_read(), honoured_window_settings());
}

TEST(WindowPlan, TranslatesTheDeclaration) {
  WindowConfig window;
  window.title = "Caisse";
  window.url = "https://app.example/app/";
  window.inner_size = {1280.4, 819.6};
  window.min_inner_size = Size{1024, 700};
  window.closable = false;
  window.zoom_hotkeys = false;
  window.incognito = true;
  window.visible = false;
  const WindowPlan plan = plan_window(WindowSettings(window));
  EXPECT_EQ(plan.title, "Caisse");
  EXPECT_EQ(plan.address, "https://app.example/app/");
  EXPECT_EQ(plan.width, 1280);
  EXPECT_EQ(plan.height, 820);
  EXPECT_EQ(plan.min_size, (std::pair{1024, 700}));
  EXPECT_FALSE(plan.deletable);
  EXPECT_TRUE(plan.guard_zoom_keys);
  EXPECT_TRUE(plan.private_session);
  EXPECT_FALSE(plan.present);
}

}  // namespace
}  // namespace shell::webkitgtk
