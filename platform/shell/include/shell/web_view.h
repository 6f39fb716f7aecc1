#pragma once

// The engine-neutral view of a window and its web view that the program and the
// shell core work against. Each engine backend (WebKitGTK, WebView2) implements it.

#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

class WebView {
 public:
  virtual ~WebView() = default;

  // The label the configuration gave this web view ("main" for the application's window).
  virtual std::string_view label() const = 0;

  // The address of the top-level document as the engine reports it now, or the
  // engine's own description of why it cannot give one.
  virtual base::Result<std::string, std::string> current_url() const = 0;

  // Hands `script` to the engine to run in the current top-level document. Returns as
  // soon as the request is handed over; the error says why it could not be.
  virtual base::Result<void, std::string> evaluate_script(std::string_view script) = 0;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string_view label() const = 0;

  // The web view the window was created with.
  virtual WebView& web_view() = 0;
};

}  // namespace shell
