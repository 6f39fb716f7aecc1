#pragma once

// The window declaration as a backend reads it. A backend gives the settings of its column of
// kWindowSettings (shell/context.h); the core refuses a window that sets any other away from
// the shell's default, so that no setting is accepted and then silently ignored. A backend
// reads the declaration only through WindowSettings, which records each setting read: the
// backend's own test holds what it reads against what it declares.

#include <bitset>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include "shell/context.h"

namespace shell {

// A set of rows of kWindowSettings, by index.
using WindowSettingSet = std::bitset<std::size(kWindowSettings)>;

// The settings a backend gives: its column of kWindowSettings (&GivenBy::webkitgtk, …).
WindowSettingSet window_settings_given_by(bool GivenBy::*backend);

// The index of `member`'s row in kWindowSettings; the table's size for a member with none.
template <class T>
constexpr std::size_t window_setting_index(T WindowConfig::*member) {
  for (std::size_t index = 0; index < std::size(kWindowSettings); ++index) {
    const auto& held = kWindowSettings[index].member;
    if (std::holds_alternative<T WindowConfig::*>(held) &&
        std::get<T WindowConfig::*>(held) == member) {
      return index;
    }
  }
  return std::size(kWindowSettings);
}

struct UnsupportedSetting {
  std::string key;     // the setting's name
  std::string reason;  // what the shell gives instead
};

// The first setting, in the table's order, that `window` sets away from the default and
// `honoured` lacks, if any.
std::optional<UnsupportedSetting> unhonoured_setting(const WindowConfig& window,
                                                     WindowSettingSet honoured);

class WindowSettings {
 public:
  explicit WindowSettings(const WindowConfig& window) : window_(window) {}

  const std::string& label() const { return window_.label; }
  const std::string& title() const { return window_.title; }
  const std::string& url() const { return window_.url; }
  const Size& inner_size() const { return window_.inner_size; }

  // A setting of kWindowSettings, by its WindowConfig member: read<&WindowConfig::resizable>().
  template <auto member>
  const auto& read() const {
    constexpr std::size_t index = window_setting_index(member);
    static_assert(index < std::size(kWindowSettings),
                  "a backend reads only what every backend gives and the rows of kWindowSettings");
    read_.set(index);
    return window_.*member;
  }

  // Every setting read so far.
  const WindowSettingSet& settings_read() const { return read_; }

 private:
  const WindowConfig& window_;
  mutable WindowSettingSet read_;
};

}  // namespace shell
