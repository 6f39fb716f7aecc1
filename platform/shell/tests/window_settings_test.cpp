#include "shell/backend/window_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace shell {
namespace {

// One change per setting that moves it away from the shell's default.
const std::vector<std::pair<WindowSetting, std::function<void(WindowConfig&)>>> kChanges{
    {WindowSetting::min_inner_size,
     [](WindowConfig& w) {
       w.min_inner_size = Size{640, 480};
     }},
    {WindowSetting::centered, [](WindowConfig& w) { w.centered = true; }},
    {WindowSetting::resizable, [](WindowConfig& w) { w.resizable = false; }},
    {WindowSetting::closable, [](WindowConfig& w) { w.closable = false; }},
    {WindowSetting::fullscreen, [](WindowConfig& w) { w.fullscreen = true; }},
    {WindowSetting::maximized, [](WindowConfig& w) { w.maximized = true; }},
    {WindowSetting::visible, [](WindowConfig& w) { w.visible = false; }},
    {WindowSetting::focusable, [](WindowConfig& w) { w.focusable = false; }},
    {WindowSetting::decorations, [](WindowConfig& w) { w.decorations = false; }},
    {WindowSetting::incognito, [](WindowConfig& w) { w.incognito = true; }},
    {WindowSetting::zoom_hotkeys, [](WindowConfig& w) { w.zoom_hotkeys = true; }},
    {WindowSetting::javascript, [](WindowConfig& w) { w.javascript = false; }},
};

TEST(WindowSettings, ASettingAwayFromItsDefaultIsRefusedUnlessTheBackendHonoursIt) {
  ASSERT_EQ(kChanges.size(), kWindowSettingCount) << "a change for every setting";
  EXPECT_FALSE(unhonoured_setting(WindowConfig{}, WindowSettingSet{}))
      << "the defaults need nothing of a backend";
  for (const auto& [setting, change] : kChanges) {
    SCOPED_TRACE(std::string(window_setting_name(setting)));
    WindowConfig window;
    change(window);
    EXPECT_TRUE(sets_away_from_default(window, setting));
    const auto refused = unhonoured_setting(window, WindowSettingSet{});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->key, window_setting_name(setting));
    WindowSettingSet honoured;
    honoured.set(static_cast<std::size_t>(setting));
    EXPECT_FALSE(unhonoured_setting(window, honoured));
    for (const auto& [other, unused] : kChanges) {
      if (other == setting) continue;
      EXPECT_FALSE(sets_away_from_default(window, other));
    }
  }
}

TEST(WindowSettings, RecordsEverySettingABackendReads) {
  WindowConfig window;
  const WindowSettings settings(window);
  EXPECT_TRUE(settings.settings_read().none());
  static_cast<void>(settings.title());
  static_cast<void>(settings.inner_size());
  EXPECT_TRUE(settings.settings_read().none()) << "what every backend honours is not declared";
  static_cast<void>(settings.fullscreen());
  static_cast<void>(settings.min_inner_size());
  EXPECT_EQ(settings.settings_read(),
            window_settings({WindowSetting::fullscreen, WindowSetting::min_inner_size}));
}

}  // namespace
}  // namespace shell
