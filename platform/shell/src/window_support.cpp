#include "shell/backend/window_support.h"

namespace shell {

std::optional<UnsupportedSetting> unsupported_window_setting(const WindowConfig& window) {
  struct Fixed {
    const char* key;
    bool value;
    bool required;
    const char* reason;
  };
  const Fixed fixed[] = {
      {"maximizable", window.maximizable, true, "windows can always be maximized"},
      {"minimizable", window.minimizable, true, "windows can always be minimized"},
      {"focused", window.focused, true, "a window takes the focus when it is shown"},
      {"shadow", window.shadow, true, "the system draws the window's shadow"},
      {"transparent", window.transparent, false, "windows are opaque"},
      {"always_on_top", window.always_on_top, false, "windows stack as the system decides"},
      {"always_on_bottom", window.always_on_bottom, false, "windows stack as the system decides"},
      {"skip_taskbar", window.skip_taskbar, false, "windows show in the task bar"},
      {"content_protected", window.content_protected, false,
       "window content is not protected from capture"},
      {"drag_drop", window.drag_drop, true, "files dropped on the page reach the page"},
      {"browser_extensions", window.browser_extensions, false, "the web view runs no extensions"},
      {"autofill", window.autofill, true, "the engine's form autofill stays as it is"},
      {"local_pages_secure_scheme", window.local_pages_secure_scheme, false,
       "local pages are served over the plain scheme"},
  };
  for (const Fixed& setting : fixed) {
    if (setting.value != setting.required) {
      return UnsupportedSetting{setting.key,
                                std::string("not supported by the shell: ") + setting.reason};
    }
  }
  if (window.max_inner_size) {
    return UnsupportedSetting{"max_inner_size",
                              "not supported by the shell: windows have no maximum size"};
  }
  return std::nullopt;
}

}  // namespace shell
