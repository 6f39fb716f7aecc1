// The notice on Windows: the system's own message box, which the person closes.

#include "shell/notice.h"

#include <windows.h>

#include "task_string.h"

namespace shell {

void show_notice(std::string_view title, std::string_view text) {
  // No owner: there is no window of ours behind it. In front, since the program was started
  // from a shortcut and nothing else of it shows.
  MessageBoxW(nullptr, webview2::widen(text).c_str(), webview2::widen(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace shell
