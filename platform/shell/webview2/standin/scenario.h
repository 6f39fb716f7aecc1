#pragma once

// The script the runtime stand-in plays, read from a JSON file of this shape:
//
//   {"version": "130.0.2849.80",
//    "controller": "fail",              (optional: the web view cannot be made)
//    "pages": [{"uri": "https://lumivarden.fr/app/",
//               "outcomes": [{"result": "network_error", "status": 12},
//                            {"result": "success", "then": [STEP, ...]}]}]}
//
// A navigation to a page takes its next outcome (the last one repeats): "success",
// "network_error" or "certificate_error", with the web error status the runtime would
// report (defaults 12, cannot connect, and 5, certificate invalid). A navigation to an
// address no page names fails with status 13, host name not resolved. After the
// navigation completes, its steps run in order, each as its own message-loop turn:
//   {"message": "<JSON text>", "source": "<sender address>", "frame": false}
//   {"process_failed": "render_exited" | "render_unresponsive" | "browser_exited"}
//   {"navigate": "<address>"}          a navigation the page starts itself
//   {"request": "<address>"}           a resource request through the filter
//   {"resize": {"width": W, "height": H}} the user drags the window to this outer size
//   {"inspect_window": true}           logs the window as the program made it
//   {"close_window": true}             the user closes the window (WM_CLOSE)
//   {"end_session": true}              the user logs off (WM_ENDSESSION)
//   {"key": "F5" | "A".."Z", "ctrl": false} the user presses a key in the web view; a
//                                      reload key the program leaves unhandled reloads
//   {"wait": MS}                       the steps after it run MS milliseconds later
// A success with "restored": true is a page brought back from the back-forward cache:
// the navigation completes without a new document committing (no ContentLoading).
// An outcome's "during" steps run the same way between the document's commit
// (ContentLoading) and the navigation's completion, while the navigation is under way.
//
// In a message, "@DOCUMENT@" stands for the token the program handed the current
// document's page object, "@PREVIOUS_DOCUMENT@" for the one before: a script is a page
// object's when its first line is "// document <token>".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace webview2_standin {

struct Step {
  enum class Kind {
    kMessage,
    kProcessFailed,
    kNavigate,
    kRequest,
    kResize,
    kInspectWindow,
    kCloseWindow,
    kEndSession,
    kKey,
    kWait
  };
  Kind kind = Kind::kMessage;
  std::string text;    // message JSON, the address to navigate to or request, or a key
  std::string source;  // the sending document's address, for messages
  bool frame = false;  // sent by a frame rather than the top-level document
  std::int32_t process_failed_kind = 0;
  std::int32_t width = 0;  // for resizes
  std::int32_t height = 0;
  bool control = false;           // for keys: with Ctrl held
  std::int32_t milliseconds = 0;  // for waits
};

struct Outcome {
  enum class Result { kSuccess, kNetworkError, kCertificateError };
  Result result = Result::kSuccess;
  std::int32_t status = 0;  // web error status when not a success
  bool restored = false;    // from the back-forward cache: no new document commits
  std::vector<Step> during;
  std::vector<Step> then;
};

struct Page {
  std::string uri;
  std::vector<Outcome> outcomes;
};

struct Scenario {
  std::string version = "130.0.2849.80";
  bool controller_fails = false;
  std::vector<Page> pages;
};

base::Result<Scenario, std::string> parse_scenario(std::string_view json_text);

}  // namespace webview2_standin
