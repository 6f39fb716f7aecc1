/*
 * Sets a shared flag when the environment's browser process ends, then calls the owner back.
 */
#include "browser_exit_watch.h"

#include <utility>

#include "com_callback.h"

namespace shell::webview2 {

BrowserExitWatch::BrowserExitWatch(const ComPtr<Environment>& environment,
                                   std::function<void()> exited)
    : environment_(environment.query<Environment5>()) {
  if (!environment_) return;
  const auto handler = make_callback<BrowserProcessExitedHandler>(
      [flag = exited_, exited = std::move(exited)](Environment*, BrowserProcessExitedArgs*) {
        *flag = true;
        if (exited) exited();
        return S_OK;
      });
  EventRegistrationToken token{};
  // A failed subscription leaves token_ empty: available() stays false, and the destructor removes
  // nothing.
  if (SUCCEEDED(environment_->add_BrowserProcessExited(handler.get(), &token))) token_ = token;
}

BrowserExitWatch::~BrowserExitWatch() {
  if (environment_ && token_) environment_->remove_BrowserProcessExited(*token_);
}

}  // namespace shell::webview2
