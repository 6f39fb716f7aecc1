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
// address no page names fails with status 13, host name not resolved. An address the
// program's resource filter names is the program's to answer: its response decides the
// result, and a page of the scenario that names the address adds only its events.
//
// The runtime's events for a navigation, in the order it raises them:
//   {"event": "starting"}              NavigationStarting; a handler that cancels it ends
//                                      the navigation: it completes with status 14,
//                                      operation cancelled, and no later event comes
//   {"event": "fetch"}                 the document is fetched: an address the program's
//                                      filter names is asked of the program
//                                      (WebResourceRequested), whose answer decides the
//                                      result (2xx a success, no answer 13, else 0)
//   {"event": "commit"}                the document, or the error page, commits: the web
//                                      view's source becomes the navigation's address
//   {"event": "restore"}               the document last left at the address is shown
//                                      again, as it was, without a commit
//   {"event": "content_loading"}       ContentLoading (IsErrorPage for a failure); none
//                                      for a failure while the built-in error page is off
//   {"event": "completed"}             NavigationCompleted with the result
//   {"event": "process_failed", "kind": KIND}  ProcessFailed, as the step below
//   {"event": "steps", "steps": [STEP, ...]}   the steps, each on a turn of its own
// "commit", "restore", "content_loading" and "completed" report the navigation's result;
// given a "result" (and "status") of their own, as an outcome has, they report that one
// instead, for that event only. Each event comes on a turn of the message loop of its
// own, except "fetch", "content_loading" and "steps", which the runtime does in the same
// go as the event before them (so the events after "steps" come after its steps, but not
// after those a wait holds back).
//
// An outcome lists its events in "events"; without, they are those of an ordinary
// navigation: starting, fetch, commit (or restore, for "restored": true, a page brought
// back from the back-forward cache: no ContentLoading), content_loading, the outcome's
// "during" steps (between the commit and the completion, while the navigation is under
// way), completed, then its "then" steps. An outcome with "events" takes neither
// "restored", "during" nor "then": its events say where those go.
//
// A step is one of:
//   {"message": "<JSON text>", "source": "<sender address>", "frame": false}
//   {"process_failed": KIND}           KIND: "browser_exited", "render_exited",
//                                      "render_unresponsive", "frame_render_exited",
//                                      "utility_exited", "sandbox_helper_exited",
//                                      "gpu_exited", "ppapi_plugin_exited",
//                                      "ppapi_broker_exited" or "unknown_exited"
//   {"navigate": "<address>"}          a navigation the page starts itself
//   {"request": "<address>"}           a resource request through the filter
//   {"resize": {"width": W, "height": H}} the user drags the window to this outer size
//   {"inspect_window": true}           logs the window as the program made it
//   {"close_window": true}             the user closes the window (WM_CLOSE)
//   {"end_session": true}              the user logs off (WM_ENDSESSION)
//   {"key": "F5" | "A".."Z", "ctrl": false} the user presses a key in the web view; a
//                                      reload key the program leaves unhandled reloads
//   {"wait": MS}                       the steps after it run MS milliseconds later
//
// In a message, "@DOCUMENT@" stands for the token the program handed the current
// document's page object, "@PREVIOUS_DOCUMENT@" for the one before: a script is a page
// object's when its first line is "// document <token>".
//
// This header and its reader are plain C++ (no Windows headers): they are tested natively.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "webview2_enums.h"

namespace webview2_standin {

// The kinds as the runtime's WebView2.h gives them (described at learn.microsoft.com/
// microsoft-edge/webview2/reference/win32/icorewebview2processfailedeventargs).
using webview2::ProcessFailedKind;

// What a navigation reports: a success, or a failure with its web error status
// (COREWEBVIEW2_WEB_ERROR_STATUS).
struct NavigationResult {
  bool success = true;
  std::int32_t status = 0;
  bool operator==(const NavigationResult&) const = default;
};

// What the user or the page does, one kind a struct.
namespace step {
struct Message {
  std::string text;    // the message's JSON
  std::string source;  // the sending document's address
  bool frame = false;  // sent by a frame rather than the top-level document
  bool operator==(const Message&) const = default;
};
struct ProcessFailed {
  ProcessFailedKind kind = ProcessFailedKind::kBrowserProcessExited;
  bool operator==(const ProcessFailed&) const = default;
};
struct Navigate {
  std::string uri;
  bool operator==(const Navigate&) const = default;
};
struct Request {
  std::string uri;
  bool operator==(const Request&) const = default;
};
struct Resize {
  std::int32_t width = 0;  // the window's outer size
  std::int32_t height = 0;
  bool operator==(const Resize&) const = default;
};
struct InspectWindow {
  bool operator==(const InspectWindow&) const = default;
};
struct CloseWindow {
  bool operator==(const CloseWindow&) const = default;
};
struct EndSession {
  bool operator==(const EndSession&) const = default;
};
struct Key {
  std::string key;  // "F5" or a letter
  bool control = false;
  bool operator==(const Key&) const = default;
};
struct Wait {
  std::int32_t milliseconds = 0;
  bool operator==(const Wait&) const = default;
};
}  // namespace step

using Step =
    std::variant<step::Message, step::ProcessFailed, step::Navigate, step::Request, step::Resize,
                 step::InspectWindow, step::CloseWindow, step::EndSession, step::Key, step::Wait>;

// What the runtime raises for a navigation, one kind a struct; `result`, where there is
// one, replaces the navigation's own for that event.
namespace event {
struct Starting {
  bool operator==(const Starting&) const = default;
};
struct Fetch {
  bool operator==(const Fetch&) const = default;
};
struct Commit {
  std::optional<NavigationResult> result;
  bool operator==(const Commit&) const = default;
};
struct Restore {
  std::optional<NavigationResult> result;
  bool operator==(const Restore&) const = default;
};
struct ContentLoading {
  std::optional<NavigationResult> result;
  bool operator==(const ContentLoading&) const = default;
};
struct Completed {
  std::optional<NavigationResult> result;
  bool operator==(const Completed&) const = default;
};
struct ProcessFailed {
  ProcessFailedKind kind = ProcessFailedKind::kBrowserProcessExited;
  bool operator==(const ProcessFailed&) const = default;
};
struct Steps {
  std::vector<Step> steps;
  bool operator==(const Steps&) const = default;
};
}  // namespace event

using Event =
    std::variant<event::Starting, event::Fetch, event::Commit, event::Restore,
                 event::ContentLoading, event::Completed, event::ProcessFailed, event::Steps>;

// Whether the runtime raises `event` in the same go as the event before it, rather than
// on a later turn of the message loop.
bool joins_turn_before(const Event& event);

// The events of an ordinary navigation, from an outcome's short form.
std::vector<Event> default_events(bool restored, std::vector<Step> during, std::vector<Step> then);

struct Outcome {
  NavigationResult result;  // unless the program answers the address itself
  std::vector<Event> events;
};

// The outcome of a navigation to an address no page names.
Outcome unnamed_address_outcome();

struct Page {
  std::string uri;
  std::vector<Outcome> outcomes;
};

struct Scenario {
  std::string version = "130.0.2849.80";
  bool controller_fails = false;
  std::vector<Page> pages;
  Outcome unnamed_address = unnamed_address_outcome();
};

base::Result<Scenario, std::string> parse_scenario(std::string_view json_text);

}  // namespace webview2_standin
