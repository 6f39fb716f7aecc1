#include "shell/backend/window_settings.h"

namespace shell {
namespace {

bool sets_away_from_default(const WindowConfig& window, const WindowSettingRow& setting) {
  static const WindowConfig kDefaults;
  return std::visit([&](auto member) { return window.*member != kDefaults.*member; },
                    setting.member);
}

}  // namespace

WindowSettingSet window_settings_given_by(bool GivenBy::*backend) {
  WindowSettingSet given;
  for (std::size_t index = 0; index < std::size(kWindowSettings); ++index) {
    given.set(index, kWindowSettings[index].given_by.*backend);
  }
  return given;
}

std::optional<UnsupportedSetting> unhonoured_setting(const WindowConfig& window,
                                                     WindowSettingSet honoured) {
  for (std::size_t index = 0; index < std::size(kWindowSettings); ++index) {
    const WindowSettingRow& setting = kWindowSettings[index];
    if (honoured.test(index) || !sets_away_from_default(window, setting)) continue;
    return UnsupportedSetting{std::string(setting.name),
                              "not supported by this platform's window shell"};
  }
  return std::nullopt;
}

}  // namespace shell
