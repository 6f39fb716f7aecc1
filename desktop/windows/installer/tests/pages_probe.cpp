// Goes through the installer's pages as a person would, in the installer's tests under Wine:
// it saves what the welcome page's and the finish page's image control show on the screen
// (24-bit BMP), presses the default button (Next, Install, Finish) from page to page, and on
// the finish page clears the tick boxes so that nothing is started, then ticks the one whose
// text holds <part of a box's text>, when given. With --pages-only it goes through the pages
// of an uninstaller, or of an installer that is to stop on its way, saving no picture and
// leaving the tick boxes as they are. On each page it
// prints what a person reads there (UTF-8): "page N text: …" for each visible text and tick
// box, and "page N list: horizontal scroll bar" when a list of components cannot show its
// items' whole width.
//   installer_pages_probe <welcome.bmp> <finish.bmp> [<part of a box's text>]
//   installer_pages_probe --pages-only
// Exit code 0 once the window has closed after the last page; 1 with a message otherwise.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLimitMs = 120000;  // the whole walk, installation included
constexpr int kDefaultButton = 1;   // IDOK: Next, Install, then Finish

struct Found {
  HWND window = nullptr;
};

// The installer's main window: a visible dialog with the Next button.
HWND find_installer() {
  Found found;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (IsWindowVisible(window) && std::wstring(name) == L"#32770" &&
            GetDlgItem(window, kDefaultButton) != nullptr) {
          reinterpret_cast<Found*>(data)->window = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// The page shown inside the main window: NSIS makes a new child dialog for each page.
HWND current_page(HWND installer) {
  for (HWND child = FindWindowExW(installer, nullptr, L"#32770", nullptr); child != nullptr;
       child = FindWindowExW(installer, child, L"#32770", nullptr)) {
    if (IsWindowVisible(child)) return child;
  }
  return nullptr;
}

template <typename Test>
std::vector<HWND> controls(HWND page, Test test) {
  struct Search {
    Test test;
    std::vector<HWND> found;
  } search{test, {}};
  EnumChildWindows(
      page,
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (s->test(window)) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool has_class(HWND window, const wchar_t* wanted) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  return lstrcmpiW(name, wanted) == 0;
}

// A page's image control, or null on a page without a picture.
HWND page_picture(HWND page) {
  for (HWND control : controls(page, [](HWND w) {
         return has_class(w, L"Static") &&
                (GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
       })) {
    if (IsWindowVisible(control) && SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0) {
      return control;
    }
  }
  return nullptr;
}

// What the control shows on the screen, saved as a 24-bit BMP file. The bitmap handle itself
// belongs to the installer's process and cannot be read from this one.
bool save_picture(HWND control, const wchar_t* path) {
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT rect{};
  GetWindowRect(control, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as BMP files are stored
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP copy = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                  &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, copy);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const DWORD stride = ((static_cast<DWORD>(width) * 3) + 3) & ~3u;
  header.biSizeImage = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + header.biSizeImage;
  bool written = false;
  if (copied && bits != nullptr) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(static_cast<const char*>(bits), header.biSizeImage);
    written = static_cast<bool>(out);
  }
  SelectObject(memory, previous);
  DeleteObject(copy);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// What a person reads on a page: its texts and tick boxes, and whether its list of components
// needs a horizontal scroll bar.
void print_page(HWND page, int number) {
  for (HWND control : controls(page, [](HWND w) {
         return IsWindowVisible(w) && (has_class(w, L"Static") || has_class(w, L"Button"));
       })) {
    wchar_t text[1024] = {};
    GetWindowTextW(control, text, 1024);
    if (text[0] != L'\0') std::printf("page %d text: %s\n", number, utf8(text).c_str());
  }
  for (HWND list : controls(page, [](HWND w) {
         return IsWindowVisible(w) && has_class(w, L"SysTreeView32");
       })) {
    if (GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) {
      std::printf("page %d list: horizontal scroll bar\n", number);
    }
  }
}

int fail(const char* what) {
  std::printf("failed: %s\n", what);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool pages_only = argc == 2 && std::wstring(argv[1]) == L"--pages-only";
  if (!pages_only && argc != 3 && argc != 4) {
    return fail(
        "usage: installer_pages_probe <welcome.bmp> <finish.bmp> [<part of a box's text>] | "
        "--pages-only");
  }
  const std::wstring to_tick = argc == 4 ? argv[3] : L"";
  const DWORD deadline = GetTickCount() + kLimitMs;
  auto in_time = [&] { return static_cast<LONG>(deadline - GetTickCount()) > 0; };

  HWND installer = nullptr;
  while (in_time() && (installer = find_installer()) == nullptr) Sleep(100);
  if (installer == nullptr) return fail("no installer window");

  // A page is visible before nsDialogs has put its picture in: the first page (the welcome
  // page) is waited on until its picture is there, any other one until it has stayed up a
  // few rounds; then what a page shows is final.
  constexpr int kSettledRounds = 3;
  HWND left = nullptr;  // the last page the default button was pressed on
  HWND seen = nullptr;
  int rounds = 0;
  int pages = 0;
  int pictures = 0;
  while (in_time() && IsWindow(installer)) {
    Sleep(100);
    HWND page = current_page(installer);
    HWND next = GetDlgItem(installer, kDefaultButton);
    if (page != seen) rounds = 0;
    seen = page;
    // Not up yet, or the installation is running.
    if (page == nullptr || page == left || !IsWindowEnabled(next)) continue;
    HWND picture = page_picture(page);
    if (++rounds < kSettledRounds || (!pages_only && pages == 0 && picture == nullptr)) continue;
    print_page(page, pages + 1);
    if (picture != nullptr && !pages_only) {
      if (pictures == 2) return fail("more than two pages show a picture");
      if (!save_picture(picture, argv[1 + pictures])) return fail("cannot save a page's picture");
      std::printf("%s page: picture saved\n", pictures == 0 ? "welcome" : "finish");
      if (pictures == 1) {
        for (HWND box : controls(page, [](HWND w) {
               const LONG type = GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK;
               return has_class(w, L"Button") && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
             })) {
          wchar_t text[256] = {};
          GetWindowTextW(box, text, 256);
          const bool tick =
              !to_tick.empty() && std::wstring(text).find(to_tick) != std::wstring::npos;
          SendMessageW(box, BM_SETCHECK, tick ? BST_CHECKED : BST_UNCHECKED, 0);
          char shown[768] = {};
          WideCharToMultiByte(CP_UTF8, 0, text, -1, shown, sizeof shown, nullptr, nullptr);
          std::printf("finish page: box \"%s\" %s\n", shown, tick ? "ticked" : "cleared");
        }
      }
      ++pictures;
    }
    std::printf("page %d: pressing the default button\n", ++pages);
    std::fflush(stdout);
    left = page;
    SendMessageW(next, BM_CLICK, 0, 0);
  }
  if (IsWindow(installer)) return fail("the pages did not end in time");
  if (pages_only) return 0;
  return pictures == 2 ? 0 : fail("not two pages showed a picture");
}
