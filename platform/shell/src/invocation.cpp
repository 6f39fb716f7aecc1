#include "shell/invocation.h"

namespace shell {

base::Result<CallingWindow, std::string> Invocation::calling_window() const {
  // A web view that merely claims a window (a frame's view, another window's view) must
  // not act in that window's name.
  if (&window_.web_view() != &web_view_) {
    return base::Err{
        std::string("the web view that sent the invocation is not the web view of its window \"") +
        std::string(window_.label()) + "\""};
  }
  return CallingWindow{window_, web_view_};
}

}  // namespace shell
