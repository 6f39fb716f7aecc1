#pragma once

// Which window settings the shell's backends honour. Every backend reads the settings it can
// give; a setting that some engine or toolkit cannot give (a maximum size under GTK 4, a
// window kept above the others, a shadow of its own) is accepted only at the value every
// backend gives anyway, so that no setting is checked and then silently ignored.

#include <optional>
#include <string>

#include "shell/context.h"

namespace shell {

struct UnsupportedSetting {
  std::string key;     // the setting's name, as the window declaration spells it
  std::string reason;  // what the shell gives instead
};

// The first setting of `window` the shell cannot honour, if any.
std::optional<UnsupportedSetting> unsupported_window_setting(const WindowConfig& window);

}  // namespace shell
