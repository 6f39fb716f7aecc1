// Reads the message box a Windows program shows, in the installers' tests under Wine: it
// waits for a visible message box with an OK button only (a dialog with the static text
// control that MessageBoxW makes), writes its title and its text on standard output in UTF-8, one line each, and
// presses its OK button.
//   installer_message_probe
// Exit code 0 when a message box was read and closed; 1 when none came within the limit.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kLimitMs = 120000;
constexpr int kMessageText = 0xFFFF;  // the id MessageBoxW gives its text control

HWND find_message_box() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        // An installer's own window has a Cancel button; a box with OK only has none.
        if (IsWindowVisible(window) && std::wstring(name) == L"#32770" &&
            GetDlgItem(window, kMessageText) != nullptr && GetDlgItem(window, IDOK) != nullptr &&
            GetDlgItem(window, IDCANCEL) == nullptr) {
          *reinterpret_cast<HWND*>(data) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string utf8(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  const DWORD start = GetTickCount();
  HWND box = nullptr;
  while ((box = find_message_box()) == nullptr) {
    if (GetTickCount() - start > kLimitMs) {
      std::fputs("no message box\n", stderr);
      return 1;
    }
    Sleep(100);
  }
  std::printf("%s\n%s\n", utf8(box).c_str(), utf8(GetDlgItem(box, kMessageText)).c_str());
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return 0;
}
