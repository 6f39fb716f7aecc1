#pragma once

// What a declared window asks of GTK and WebKit, read from the declaration in one place:
// the backend reads no setting anywhere else, and declares here which settings it gives.

#include <optional>
#include <string>

#include "shell/backend/window_settings.h"

namespace shell::webkitgtk {

// Its column of kWindowSettings: GTK and WebKit give every setting.
WindowSettingSet honoured_window_settings();

struct WindowPlan {
  std::string label;
  std::string title;
  std::string address;
  int width = 0;  // the content size: GTK adds its decorations, if any, outside
  int height = 0;
  std::optional<std::pair<int, int>> min_size;
  bool resizable = true;
  bool decorated = true;
  bool deletable = true;
  bool focusable = true;
  bool guard_zoom_keys = true;  // the browser zoom shortcuts are swallowed
  bool centre = false;
  bool maximize = false;
  bool fullscreen = false;
  bool present = true;
  bool javascript = true;
  bool private_session = false;  // an ephemeral network session: nothing kept between runs
};

WindowPlan plan_window(const WindowSettings& settings);

}  // namespace shell::webkitgtk
