// Every window setting this backend declares it gives is read, and no other: the plan is the
// only place the backend reads the declaration. And what it reads becomes the window's.

#include "window_plan.h"

#include <gtest/gtest.h>

namespace shell::webview2 {
namespace {

TEST(WindowPlan, ReadsExactlyTheSettingsTheBackendDeclares) {
  shell::WindowConfig window;
  const shell::WindowSettings settings(window);
  static_cast<void>(plan_window(settings));
  EXPECT_EQ(settings.settings_read(), honoured_window_settings());
}

TEST(WindowPlan, AWindowAskingForAPrivateWebViewIsRefused) {
  shell::WindowConfig window;
  window.incognito = true;
  const auto refused = shell::unhonoured_setting(window, honoured_window_settings());
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->key, "incognito");
}

TEST(WindowPlan, EachSettingChangesTheWindow) {
  const auto plan_of = [](auto change) {
    shell::WindowConfig window;
    change(window);
    return plan_window(shell::WindowSettings(window));
  };
  const WindowPlan plain = plan_of([](shell::WindowConfig&) {});
  EXPECT_EQ(plain.style, static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN));
  EXPECT_EQ(plain.show_command, SW_SHOWNORMAL);
  EXPECT_TRUE(plain.closable);

  const WindowPlan fixed = plan_of([](shell::WindowConfig& w) { w.resizable = false; });
  EXPECT_EQ(fixed.style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
  const WindowPlan bare = plan_of([](shell::WindowConfig& w) { w.decorations = false; });
  EXPECT_EQ(bare.style & WS_CAPTION, 0u);
  const WindowPlan full = plan_of([](shell::WindowConfig& w) { w.fullscreen = true; });
  EXPECT_TRUE(full.fullscreen);
  EXPECT_EQ(full.style & WS_CAPTION, 0u) << "no frame in full screen";
  const WindowPlan shut = plan_of([](shell::WindowConfig& w) { w.closable = false; });
  EXPECT_FALSE(shut.closable);
  const WindowPlan inert = plan_of([](shell::WindowConfig& w) { w.focusable = false; });
  EXPECT_NE(inert.extended_style & WS_EX_NOACTIVATE, 0u);
  EXPECT_EQ(inert.show_command, SW_SHOWNOACTIVATE);
  const WindowPlan big = plan_of([](shell::WindowConfig& w) { w.maximized = true; });
  EXPECT_EQ(big.show_command, SW_SHOWMAXIMIZED);
  const WindowPlan hidden = plan_of([](shell::WindowConfig& w) { w.visible = false; });
  EXPECT_FALSE(hidden.show_command.has_value());
}

}  // namespace
}  // namespace shell::webview2
