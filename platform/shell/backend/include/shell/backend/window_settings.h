#pragma once

// The window declaration as a backend reads it. Each backend declares which settings it
// honours; the core refuses a window that sets any other away from the shell's default, so
// that no setting is accepted and then silently ignored. A backend reads the declaration
// only through WindowSettings, which records each setting read: the backend's own test holds
// what it reads against what it declares.

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace shell {

// The settings a backend may or may not honour. The label, title, address and inner size
// every backend honours.
enum class WindowSetting : std::size_t {
  min_inner_size,
  centered,
  resizable,
  closable,
  fullscreen,
  maximized,
  visible,
  focusable,
  decorations,
  incognito,
  zoom_hotkeys,
  javascript,
};
inline constexpr std::size_t kWindowSettingCount = 12;
using WindowSettingSet = std::bitset<kWindowSettingCount>;

WindowSettingSet window_settings(std::initializer_list<WindowSetting> settings);

// The setting's name as the window declaration spells it.
std::string_view window_setting_name(WindowSetting setting);

// Whether `window` sets `setting` away from the shell's default (WindowConfig{}).
bool sets_away_from_default(const WindowConfig& window, WindowSetting setting);

struct UnsupportedSetting {
  std::string key;     // the setting's name
  std::string reason;  // what the shell gives instead
};

// The first setting `window` sets away from the default that `honoured` lacks, if any.
std::optional<UnsupportedSetting> unhonoured_setting(const WindowConfig& window,
                                                     WindowSettingSet honoured);

class WindowSettings {
 public:
  explicit WindowSettings(const WindowConfig& window) : window_(window) {}

  const std::string& label() const { return window_.label; }
  const std::string& title() const { return window_.title; }
  const std::string& url() const { return window_.url; }
  const Size& inner_size() const { return window_.inner_size; }

  const std::optional<Size>& min_inner_size() const {
    return read(WindowSetting::min_inner_size, window_.min_inner_size);
  }
  bool centered() const { return read(WindowSetting::centered, window_.centered); }
  bool resizable() const { return read(WindowSetting::resizable, window_.resizable); }
  bool closable() const { return read(WindowSetting::closable, window_.closable); }
  bool fullscreen() const { return read(WindowSetting::fullscreen, window_.fullscreen); }
  bool maximized() const { return read(WindowSetting::maximized, window_.maximized); }
  bool visible() const { return read(WindowSetting::visible, window_.visible); }
  bool focusable() const { return read(WindowSetting::focusable, window_.focusable); }
  bool decorations() const { return read(WindowSetting::decorations, window_.decorations); }
  bool incognito() const { return read(WindowSetting::incognito, window_.incognito); }
  bool zoom_hotkeys() const { return read(WindowSetting::zoom_hotkeys, window_.zoom_hotkeys); }
  bool javascript() const { return read(WindowSetting::javascript, window_.javascript); }

  // Every setting read so far.
  const WindowSettingSet& settings_read() const { return read_; }

 private:
  template <class T>
  const T& read(WindowSetting setting, const T& value) const {
    read_.set(static_cast<std::size_t>(setting));
    return value;
  }

  const WindowConfig& window_;
  mutable WindowSettingSet read_;
};

}  // namespace shell
