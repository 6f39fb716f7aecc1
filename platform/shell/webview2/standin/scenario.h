#pragma once

// The script the runtime stand-in plays, read from a JSON file of this shape:
//
//   {"version": "130.0.2849.80",
//    "controller": "fail",              (optional, see below)
//    "controller_failures": ["0x80004005"],
//    "browser_exit": "runtime_updated", (optional, see below)
//    "give_up_after": 20000,            (optional, see below)
//    "pages": [{"uri": "https://lumivarden.fr/app/",
//               "outcomes": [{"result": "network_error", "status": 12},
//                            {"result": "success", "then": [STEP, ...]}]}]}
//
// The web view itself (CreateCoreWebView2Controller):
//   "controller": "fail"               every attempt fails with E_FAIL
//   "controller": "close_window"       the user closes the window while the first web view
//                                      is being made: the attempt completes with E_ABORT,
//                                      from inside the window's destruction
//   "controller_failures": [HRESULT, ...]  the first attempts fail with these codes ("0x..."
//                                      or a number), one each, before the next one works
//   "browser_exit": "runtime_updated"  a browser process that exits takes its version with
//                                      it (the runtime was updated underneath): every
//                                      environment bound to that process (see below) makes
//                                      no more web views, each attempt failing with E_FAIL;
//                                      an environment made once it has ended works
//   "browser_exit_lingers": MS         the processes of a browser process that exited end MS
//                                      milliseconds after ProcessFailed (default 200); only
//                                      then is BrowserProcessExited raised on its
//                                      environments, and an environment made before then is
//                                      bound to it, not to a new browser process
//   "failing_environments": {"N": HRESULT, ...}  the environment numbered N (from 0) fails
//                                      every attempt at a web view with that code ("0x..."
//                                      or a number)
//   "crash_error_page_after": MS       after a renderer exits, the runtime shows its error
//                                      page in a new renderer MS milliseconds later
//                                      (default 0: on the next turn of the loop)
//   "look_after": MS                   the user looks at the window MS milliseconds after
//                                      the start (logged as by "inspect_window")
//   "give_up_after": MS                the user looks at the window MS milliseconds after
//                                      the start (logged as by "inspect_window"), whatever
//                                      the program shows by then, and closes it
//   "proceed_decisions": [HOST, ...]   the browser process already holds a decision to go
//                                      past a refused certificate of each host (another
//                                      program on the same data folder took it): until
//                                      ClearServerCertificateErrorActions, navigations there
//                                      meet no certificate error
//
// A navigation to a page takes its next outcome (the last one repeats): "success",
// "network_error" or "certificate_error", with the web error status the runtime would
// report (defaults 12, cannot connect, and 5, certificate invalid); "stopped" (default 14,
// operation cancelled) for a load the page stopped (window.stop()), "aborted" (default 9,
// connection aborted), "http_error" (default 0, unknown) for a server's error page, which
// needs "http_status"; "download" and "external_scheme" for a navigation that ends in a
// download or in the launch of another application (their events below, result aborted).
// "http_status" sets what the completion reports as the response's HTTP status (by default
// 200 for a success, 0 for a failure). A navigation to an address no page names fails with
// status 13, host name not resolved, or, for a scheme other than http(s), plays
// "external_scheme". An address the program's resource filter names is the program's to
// answer: its response decides the result, and a page of the scenario that names the
// address adds only its events.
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
//   {"event": "download"}              DownloadStarting; unless a handler cancels or
//                                      handles it, the runtime's own download dialog
//   {"event": "external_scheme"}       LaunchingExternalUriScheme; unless a handler
//                                      cancels it, the runtime's own prompt to launch
//   {"event": "navigate", "uri": U}    a newer navigation to U starts now: its
//                                      NavigationStarting comes before this navigation's
//                                      next event, and this one is replaced (see below)
//   {"event": "pause", "milliseconds": MS}  the next event comes MS milliseconds later
//   {"event": "process_failed", "kind": KIND}  ProcessFailed, as the step below
//   {"event": "steps", "steps": [STEP, ...]}   the steps, each on a turn of its own
//   {"event": "certificate_error"}     the server's certificate cannot be verified. Unless
//                                      the browser process holds a decision to go past it for
//                                      the host, NavigationCompleted fails (with the
//                                      navigation's status, certificate invalid by default),
//                                      then ServerCertificateErrorDetected comes; the action
//                                      the program sets decides what follows: by default the
//                                      TLS interstitial commits (an error page), from which a
//                                      "proceed" step goes past; "cancel" ends the request
//                                      with no page of the runtime's own; "always allow" is
//                                      held for the host and the request goes on. Where it
//                                      goes on, the events after it report a success; they
//                                      come as the script gives them either way
// "commit", "restore", "content_loading" and "completed" report the navigation's result;
// given a "result" (and "status", "http_status") of their own, as an outcome has, they
// report that one instead, for that event only. Each event comes on a turn of the message
// loop of its own, except "fetch", "content_loading" and "steps", which the runtime does
// in the same go as the event before them (so the events after "steps" come after its
// steps, but not after those a wait holds back).
//
// Whatever the script says, a navigation still under way (its last "completed" not yet
// raised) when another one starts is replaced: none of its later events comes, and it
// completes with status 14, operation cancelled, after the new one's NavigationStarting.
//
// An outcome lists its events in "events"; without, they are those of an ordinary
// navigation: starting, fetch, commit (or restore, for "restored": true, a page brought
// back from the back-forward cache: no ContentLoading), content_loading, the outcome's
// "during" steps (between the commit and the completion, while the navigation is under
// way), completed, then its "then" steps; for "download": starting, fetch, completed,
// download; for "external_scheme": starting, external_scheme, completed; for
// "certificate_error": starting, fetch, certificate_error, then, only where the request goes
// on, commit, content_loading and completed, and the "then" steps either way (no "during").
// An outcome with
// "events" takes neither "restored", "during" nor "then": its events say where those go.
//
// A step is one of:
//   {"message": "<JSON text>", "source": "<sender address>", "frame": false}
//   {"process_failed": KIND}           KIND: "browser_exited", "render_exited",
//                                      "render_unresponsive", "frame_render_exited",
//                                      "utility_exited", "sandbox_helper_exited",
//                                      "gpu_exited", "ppapi_plugin_exited",
//                                      "ppapi_broker_exited" or "unknown_exited"
//   {"hang": {"for": MS, "every": MS}} the page stops answering for MS milliseconds: the
//                                      runtime reports the renderer unresponsive after
//                                      each "every" of it, until the hang ends or another
//                                      document replaces the hung one; the steps after it
//                                      come once it is over
//   {"navigate": "<address>"}          a navigation the page starts itself
//   {"back": true}                     the page goes back in history (history.back(),
//                                      Alt+Left): the previous entry's document comes back
//                                      from the back-forward cache
//   {"request": "<address>"}           a resource request: the program's when a filter of
//                                      its names the address (WebResourceRequested), else
//                                      it goes its own way (a .localhost host is loopback)
//   {"resize": {"width": W, "height": H}} the user drags the window to this outer size
//   {"inspect_window": true}           logs the window as the program made it
//   {"close_window": true}             the user closes the window (WM_CLOSE)
//   {"end_session": true}              the user logs off (WM_ENDSESSION)
//   {"end_session": "restart_manager"} the Restart Manager closes the program to update a
//                                      file it holds (ENDSESSION_CLOSEAPP), as after an
//                                      update that Windows restarts the till for
//   {"key": "F3" | "F5" | "F7" | "Left" | "A".."Z", "ctrl": false, "alt": false,
//    "click_first": true}              the user presses a key in the web view, having
//                                      clicked into it first (unless "click_first" is false:
//                                      the key goes where the focus is); a browser key the
//                                      program leaves unhandled does what the runtime's
//                                      browser does with it, while its browser keys are on:
//                                      F5 and Ctrl+R reload, Ctrl+P print preview, Ctrl+F and
//                                      F3 the find bar, Ctrl+S the save dialog, Alt+Left back
//                                      in history, F7 the caret browsing prompt
//   {"new_window": "<address>", "from": "script" | "link"}  the page asks for another
//                                      window: window.open from a script, or a click on a
//                                      link with target=_blank (the user clicks into the web
//                                      view first); unless the program handles it, a popup
//                                      window of the runtime's own opens and takes the focus
//   {"context_menu": "page" | "link" | "editable" | "selection"}  the user asks for the
//                                      context menu (a right click, a long press) on the
//                                      page, a link, a text field or selected text; unless
//                                      the program handles it, the runtime shows its menu
//                                      with whatever entries are left in it
//   {"hover_link": "<address>"}        the pointer rests on a link: the status bar shows
//                                      its address while it is on
//   {"permission": KIND, "answer": "dismiss"}  the page asks for a permission (KIND:
//                                      "microphone", "camera", "geolocation",
//                                      "notifications", "other_sensors", "clipboard_read",
//                                      "multiple_automatic_downloads", "file_read_write",
//                                      "autoplay", "local_fonts",
//                                      "midi_system_exclusive_messages", "window_management"
//                                      or "unknown"); a state the program sets decides it,
//                                      kept in the profile unless SavesInProfile is FALSE,
//                                      else a state kept in the profile, else the runtime's
//                                      prompt, which the cashier answers "allow", "block"
//                                      (both kept) or "dismiss"
//   {"proceed": true}                  on the TLS interstitial, the user goes on to the
//                                      page anyway: the decision is held for the host and
//                                      the page loads again
//   {"type": "<text>"}                 a keyboard wedge (a barcode scanner) types the text
//                                      where the keyboard focus is, "\n" as Enter
//   {"click": true}                    the user clicks into the web view
//   {"deactivate": true}               another application's window takes the focus
//   {"activate": true}                 the user comes back to the program's window
//   {"new_browser_version": true}      a runtime update is installed: the environments
//                                      raise NewBrowserVersionAvailable
//   {"wait": MS}                       the steps after it run MS milliseconds later
//
// In a message, "@DOCUMENT@" stands for the token the page object of the current document
// holds, "@PREVIOUS_DOCUMENT@" for the one before: a script is a page object's when its
// first line is "// document <token>". The first such script run in a document makes its
// page object; a later one reaches that same object and changes its token only if it hands
// it over (calls "__hublot_adopt_document__").
//
// This header and its reader are plain C++ (no Windows headers): they are tested natively.

#include <cstdint>
#include <map>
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
using shell::webview2::ProcessFailedKind;

// What a navigation reports: a success, or a failure with its web error status
// (COREWEBVIEW2_WEB_ERROR_STATUS).
struct NavigationResult {
  bool success = true;
  std::int32_t status = 0;
  // The HTTP status of the response, 0 for the runtime's own: 200 for a success, none for a
  // failure.
  std::int32_t http_status = 0;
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
  bool restart_manager = false;  // the Restart Manager closes the program (ENDSESSION_CLOSEAPP)
  bool operator==(const EndSession&) const = default;
};
struct Key {
  std::string key;  // "F3", "F5", "F7", "Left" or a letter
  bool control = false;
  bool click = true;  // the user clicks into the web view first
  bool alt = false;
  bool operator==(const Key&) const = default;
};
struct Wait {
  std::int32_t milliseconds = 0;
  bool operator==(const Wait&) const = default;
};
struct Hang {
  std::int32_t milliseconds = 0;  // how long the page does not answer
  std::int32_t every = 0;         // how often the runtime says so meanwhile
  bool operator==(const Hang&) const = default;
};
struct Back {
  bool operator==(const Back&) const = default;
};
struct Type {
  std::string text;  // '\n' is Enter
  bool operator==(const Type&) const = default;
};
// The user and the other windows of the desktop, as far as the keyboard focus goes.
struct Focus {
  enum class Kind { click, deactivate, activate };
  Kind kind = Kind::click;
  bool operator==(const Focus&) const = default;
};
struct NewBrowserVersion {
  bool operator==(const NewBrowserVersion&) const = default;
};
struct NewWindow {
  std::string uri;
  bool link = false;  // a click on a target=_blank link, rather than window.open
  bool operator==(const NewWindow&) const = default;
};
struct ContextMenu {
  enum class Target { page, link, editable, selection };
  Target target = Target::page;
  bool operator==(const ContextMenu&) const = default;
};
struct HoverLink {
  std::string uri;
  bool operator==(const HoverLink&) const = default;
};
struct Permission {
  enum class Answer { dismiss, allow, block };  // at the runtime's prompt, if it comes
  shell::webview2::PermissionKind kind = shell::webview2::kPermissionUnknown;
  Answer answer = Answer::dismiss;
  bool operator==(const Permission&) const = default;
};
struct Proceed {
  bool operator==(const Proceed&) const = default;
};
}  // namespace step

using Step = std::variant<step::Message, step::ProcessFailed, step::Navigate, step::Request,
                          step::Resize, step::InspectWindow, step::CloseWindow, step::EndSession,
                          step::Key, step::Wait, step::Hang, step::Back, step::Type, step::Focus,
                          step::NewBrowserVersion, step::NewWindow, step::ContextMenu,
                          step::HoverLink, step::Permission, step::Proceed>;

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
struct Download {
  bool operator==(const Download&) const = default;
};
struct ExternalScheme {
  bool operator==(const ExternalScheme&) const = default;
};
struct Navigate {
  std::string uri;
  bool operator==(const Navigate&) const = default;
};
struct Pause {
  std::int32_t milliseconds = 0;
  bool operator==(const Pause&) const = default;
};
struct CertificateError {
  // An outcome's short form: the navigation's own events after it come from it, where the
  // request goes on, and the steps of `then` either way.
  bool plays_rest = false;
  std::vector<Step> then;
  bool operator==(const CertificateError&) const = default;
};
}  // namespace event

using Event = std::variant<event::Starting, event::Fetch, event::Commit, event::Restore,
                           event::ContentLoading, event::Completed, event::ProcessFailed,
                           event::Steps, event::Download, event::ExternalScheme, event::Navigate,
                           event::Pause, event::CertificateError>;

// Whether the runtime raises `event` in the same go as the event before it, rather than
// on a later turn of the message loop.
bool joins_turn_before(const Event& event);

// The events of an ordinary navigation, from an outcome's short form.
std::vector<Event> default_events(bool restored, std::vector<Step> during, std::vector<Step> then);
// The events of a navigation that becomes a download, and of one to another application's
// scheme.
std::vector<Event> download_events();
std::vector<Event> external_scheme_events();
// The events of a navigation that meets a certificate the runtime cannot verify.
std::vector<Event> certificate_error_events(std::vector<Step> then);

struct Outcome {
  NavigationResult result;  // unless the program answers the address itself
  std::vector<Event> events;
};

// The outcome of a navigation to an address no page names.
Outcome unnamed_address_outcome();
// The outcome of a navigation to another application's scheme (mailto:, tel:, ...).
Outcome external_scheme_outcome();

struct Page {
  std::string uri;
  std::vector<Outcome> outcomes;
};

struct Scenario {
  std::string version = "130.0.2849.80";
  bool controller_fails = false;
  bool close_while_creating = false;              // "controller": "close_window"
  std::vector<std::int32_t> controller_failures;  // HRESULTs, one attempt each
  bool runtime_updated_on_browser_exit = false;
  std::int32_t browser_exit_lingers = 200;                    // milliseconds
  std::map<std::int32_t, std::int32_t> failing_environments;  // number -> HRESULT
  std::int32_t look_after = 0;                                // milliseconds; 0 for never
  std::int32_t crash_error_page_after = 0;                    // milliseconds
  std::int32_t give_up_after = 0;                             // milliseconds; 0 for never
  std::vector<std::string> proceed_decisions;                 // hosts; see "proceed_decisions"
  std::vector<Page> pages;
  Outcome unnamed_address = unnamed_address_outcome();
  Outcome other_scheme = external_scheme_outcome();  // an unnamed address not in http(s)
};

base::Result<Scenario, std::string> parse_scenario(std::string_view json_text);

}  // namespace webview2_standin
