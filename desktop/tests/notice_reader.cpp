// Finds the notice a program shows when it cannot start (a message box titled "Korvalis"),
// prints what it says as one JSON line, and closes it as a person would, with its button.
// Run beside the program under test, under Wine: a message box is the system's own dialog,
// of the dialog class "#32770", its text in the static control the system numbers 0xFFFF.
//
//   notice_reader [seconds]   waits that long for the box (20 by default); exit status 0
//                             when a box was read and closed, 1 when none came.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/utf.h"

namespace {

std::string utf8(const std::wstring& wide) {
  return text::utf16_to_utf8_lenient(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

std::wstring text_of(HWND window) {
  wchar_t buffer[2048] = {};
  GetWindowTextW(window, buffer, 2048);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  while (GetTickCount() < deadline) {
    const HWND box = FindWindowW(L"#32770", L"Korvalis");
    // Found while the system still builds it, the box has no text or button yet.
    if (box != nullptr && IsWindowVisible(box) && GetDlgItem(box, IDOK) != nullptr) {
      wchar_t message[2048] = {};
      GetDlgItemTextW(box, 0xFFFF, message, 2048);
      const HWND button = GetDlgItem(box, IDOK);
      std::printf("{\"title\": %s, \"text\": %s, \"button\": %s}\n",
                  json_text(utf8(text_of(box))).c_str(), json_text(utf8(message)).c_str(),
                  json_text(button != nullptr ? utf8(text_of(button)) : "").c_str());
      std::fflush(stdout);
      // The button, as a click: the box then ends, and the program with it.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return 0;
    }
    Sleep(100);
  }
  std::printf("{}\n");
  return 1;
}
