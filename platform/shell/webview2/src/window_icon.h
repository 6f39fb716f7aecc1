#pragma once

// The window icon made at run time from the context's RGBA pixels (the executable's own
// icon resource is the .ico; this one is the declaration's, as on every backend).

#include <windows.h>

#include <utility>

#include "shell/context.h"

namespace shell::webview2 {

class WindowIcon {
 public:
  // Null when the icon's data does not match its size or the system refuses it.
  static WindowIcon from(const shell::Icon& icon);

  WindowIcon() = default;
  WindowIcon(WindowIcon&& other) noexcept : icon_(std::exchange(other.icon_, nullptr)) {}
  WindowIcon& operator=(WindowIcon&& other) noexcept {
    std::swap(icon_, other.icon_);
    return *this;
  }
  WindowIcon(const WindowIcon&) = delete;
  WindowIcon& operator=(const WindowIcon&) = delete;
  ~WindowIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  HICON get() const { return icon_; }

 private:
  HICON icon_ = nullptr;
};

}  // namespace shell::webview2
