#pragma once

// Whether the runtime's browser process of one environment has ended: all its processes,
// and its hold on the user data folder, gone. A new environment made before then joins the
// old browser process and its version ("your application must wait for the
// BrowserProcessExited event": the ICoreWebView2Environment5 reference), so after a lost
// browser process the application waits for this, a bounded time.

#include <functional>
#include <memory>
#include <optional>

#include "com_ptr.h"
#include "webview2_api.h"

namespace shell::webview2 {

class BrowserExitWatch {
 public:
  // Listens on `environment` until the watch goes; `exited` runs on the UI thread, inside
  // the runtime's event. A runtime too old to raise the event gives a watch that is never
  // told (available() false).
  BrowserExitWatch(const ComPtr<Environment>& environment, std::function<void()> exited);
  ~BrowserExitWatch();
  BrowserExitWatch(const BrowserExitWatch&) = delete;
  BrowserExitWatch& operator=(const BrowserExitWatch&) = delete;

  bool available() const { return token_.has_value(); }
  // The browser process of the environment has ended since the watch began.
  bool exited() const { return *exited_; }

 private:
  ComPtr<Environment5> environment_;
  std::optional<EventRegistrationToken> token_;
  // Shared with the handler, which the runtime may hold a little longer than the watch.
  std::shared_ptr<bool> exited_ = std::make_shared<bool>(false);
};

}  // namespace shell::webview2
