#pragma once

// What a declared window asks of Win32 and the WebView2 runtime, read from the declaration in
// one place: the backend reads no setting anywhere else, and declares here which settings
// it gives.

#include <windows.h>

#include <optional>
#include <string>

#include "shell/backend/window_settings.h"

namespace shell::webview2 {

// Its column of kWindowSettings: every setting but a private web view, which needs a runtime
// interface this backend does not declare. A window that asks for one is refused.
shell::WindowSettingSet honoured_window_settings();

struct WindowPlan {
  std::string label;
  std::wstring title;
  std::string address;
  shell::Size inner_size;  // logical pixels, scaled to the monitor's DPI
  std::optional<shell::Size> min_inner_size;
  DWORD style = 0;
  DWORD extended_style = 0;
  bool centre = false;
  bool fullscreen = false;          // the whole monitor, no frame
  bool closable = true;             // without it, the close button and Alt+F4 do nothing
  std::optional<int> show_command;  // none: made hidden
  bool javascript = true;
  bool zoom_control = false;
};

WindowPlan plan_window(const shell::WindowSettings& settings);

}  // namespace shell::webview2
