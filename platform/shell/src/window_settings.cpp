#include "shell/backend/window_settings.h"

namespace shell {
namespace {

// Each setting's name as the window declaration spells it, and the flag that holds it (the
// minimum size, the one setting that is not a flag, has none).
struct Row {
  WindowSetting setting;
  std::string_view name;
  bool WindowConfig::*flag;
};
constexpr Row kRows[kWindowSettingCount] = {
    {WindowSetting::min_inner_size, "min_inner_size", nullptr},
    {WindowSetting::centered, "centred", &WindowConfig::centered},
    {WindowSetting::resizable, "resizable", &WindowConfig::resizable},
    {WindowSetting::closable, "closable", &WindowConfig::closable},
    {WindowSetting::fullscreen, "fullscreen", &WindowConfig::fullscreen},
    {WindowSetting::maximized, "maximized", &WindowConfig::maximized},
    {WindowSetting::visible, "visible", &WindowConfig::visible},
    {WindowSetting::focusable, "focusable", &WindowConfig::focusable},
    {WindowSetting::decorations, "decorations", &WindowConfig::decorations},
    {WindowSetting::incognito, "incognito", &WindowConfig::incognito},
    {WindowSetting::zoom_hotkeys, "zoom_hotkeys", &WindowConfig::zoom_hotkeys},
    {WindowSetting::javascript, "javascript", &WindowConfig::javascript},
};

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kWindowSettingCount; ++i) {
    if (static_cast<std::size_t>(kRows[i].setting) != i) return false;
  }
  return true;
}
static_assert(rows_in_order(), "one row per setting, in the order of WindowSetting");

const Row& row(WindowSetting setting) { return kRows[static_cast<std::size_t>(setting)]; }

}  // namespace

WindowSettingSet window_settings(std::initializer_list<WindowSetting> settings) {
  WindowSettingSet set;
  for (const WindowSetting setting : settings) set.set(static_cast<std::size_t>(setting));
  return set;
}

std::string_view window_setting_name(WindowSetting setting) { return row(setting).name; }

bool sets_away_from_default(const WindowConfig& window, WindowSetting setting) {
  const bool WindowConfig::*flag = row(setting).flag;
  if (flag == nullptr) return window.min_inner_size.has_value();
  static const WindowConfig kDefaults;
  return window.*flag != kDefaults.*flag;
}

std::optional<UnsupportedSetting> unhonoured_setting(const WindowConfig& window,
                                                     WindowSettingSet honoured) {
  for (const Row& entry : kRows) {
    const auto index = static_cast<std::size_t>(entry.setting);
    if (honoured.test(index) || !sets_away_from_default(window, entry.setting)) continue;
    return UnsupportedSetting{std::string(entry.name),
                              "not supported by this platform's window shell"};
  }
  return std::nullopt;
}

}  // namespace shell
