#include "shell/backend/window_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

// A value other than the shell's default, for a setting of each type the table holds.
void move_away(bool& value) { value = !value; }
void move_away(std::optional<Size>& value) { value = Size{640, 480}; }

// A window at the shell's defaults but for one setting.
WindowConfig set_away_from_default(const WindowSettingRow& setting) {
  WindowConfig window;
  std::visit([&](auto member) { move_away(window.*member); }, setting.member);
  return window;
}

WindowSettingSet all_but(std::size_t index) {
  WindowSettingSet honoured;
  honoured.set();
  honoured.reset(index);
  return honoured;
}

TEST(WindowSettings, ASettingAwayFromItsDefaultIsRefusedUnlessTheBackendHonoursIt) {
  EXPECT_FALSE(unhonoured_setting(WindowConfig{}, WindowSettingSet{}))
      << "the defaults need nothing of a backend";
  for (std::size_t index = 0; index < std::size(kWindowSettings); ++index) {
    const WindowSettingRow& setting = kWindowSettings[index];
    SCOPED_TRACE(std::string(setting.name));
    const WindowConfig window = set_away_from_default(setting);

    const auto refused = unhonoured_setting(window, WindowSettingSet{});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->key, setting.name);
    EXPECT_EQ(refused->reason, "not supported by this platform's window shell");

    WindowSettingSet only_this;
    only_this.set(index);
    EXPECT_FALSE(unhonoured_setting(window, only_this)) << "no other setting moved";
    const auto lacking_this = unhonoured_setting(window, all_but(index));
    ASSERT_TRUE(lacking_this.has_value()) << "every other honoured, this one is still refused";
    EXPECT_EQ(lacking_this->key, setting.name);
  }
}

TEST(WindowSettings, OfTwoUnhonouredSettingsTheFirstInTheTableIsNamed) {
  WindowConfig window;
  window.javascript = false;
  window.incognito = true;
  const auto refused = unhonoured_setting(window, WindowSettingSet{});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->key, "incognito");
}

TEST(WindowSettings, RecordsEverySettingABackendReads) {
  WindowConfig window;
  window.fullscreen = true;
  const WindowSettings settings(window);
  EXPECT_TRUE(settings.settings_read().none());
  static_cast<void>(settings.title());
  static_cast<void>(settings.inner_size());
  EXPECT_TRUE(settings.settings_read().none()) << "what every backend honours is not declared";
  EXPECT_TRUE(settings.read<&WindowConfig::fullscreen>()) << "the window's own value";
  EXPECT_FALSE(settings.read<&WindowConfig::min_inner_size>().has_value());
  WindowSettingSet expected;
  expected.set(window_setting_index(&WindowConfig::fullscreen));
  expected.set(window_setting_index(&WindowConfig::min_inner_size));
  EXPECT_EQ(settings.settings_read(), expected);
}

}  // namespace
}  // namespace shell
