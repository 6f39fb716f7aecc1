#pragma once

// How a web view gets back to its page by itself, as explicit states: events in, actions
// out. When a top-level navigation fails for a network reason the view shows the shell's
// recovery page and tries the address again after a growing delay, or at once when the
// system says the network is back; when the engine's content process ends abnormally the
// view reloads what it showed, a few times a minute at most; when the engine's host of the
// view (WebView2's controller) is lost, a new one is made, a few times a minute at most.
// The policy is the same on every engine: the view's lifecycle feeds it and carries out
// what it returns.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/backend/recovery_page.h"

namespace shell {

// Why a top-level navigation ended without its page.
enum class LoadFailure {
  network,      // no route, name unknown, refused, reset, timed out, TLS handshake cut, and
                // the engine's error page took the page's place
  certificate,  // the server's certificate was refused: that refusal stands, never retried
  cancelled,    // stopped, or replaced by another navigation: the page on screen stays
  handed_off,   // a download, or an address the system opens (mailto:, tel:): the page stays,
                // and nothing is written (the address may be a customer's, or megabytes)
  http_error,   // the server answered with an error status: its own page is on screen
  other,        // anything else the engine refuses (an unsupported scheme, a policy)
};

// What ends up on screen after a failed navigation.
enum class FailureScreen {
  recovery_page,  // the shell's own page; the engine must not show its error page
  engine_page,    // the engine's own error page, which commits as a document of its own
  unchanged,      // what was there stays; the engine shows nothing new
};

// What the shell does about one kind of failure.
struct FailurePolicy {
  bool retry;  // tried again after a wait
  FailureScreen screen;
  // The line for standard error, with "{address}" and "{detail}" to fill in; empty for none.
  std::string_view report;
};
FailurePolicy failure_policy(LoadFailure failure);

// 2, 4, 8, 15 seconds, then every 30 seconds.
class RetrySchedule {
 public:
  std::chrono::seconds next();
  void reset() { attempt_ = 0; }

 private:
  std::size_t attempt_ = 0;
};

// A renderer that stops answering is reported again and again while it stays so ("for
// example, every 15 seconds", the ProcessFailed event args reference), and a page busy for
// a while answers again by itself: it is given up for lost only after kPatience of reports
// in a row. A stretch ends only when the page is heard (a message, a new document); reports
// further apart than kPatience belong to two stretches, since the engine would have said so
// in between had the page stayed hung.
class HangWatch {
 public:
  static constexpr std::chrono::seconds kPatience{30};

  enum class Verdict {
    started,  // the first report of a stretch
    waiting,  // it has not gone on long enough
    lost,     // it has: the page is given up for lost, and the watch starts over
  };
  // One report of a renderer not answering.
  Verdict not_answering(std::chrono::steady_clock::time_point now);
  // The page answered (a message, a document committed): whatever was seen before is
  // forgotten.
  void answered() { since_.reset(); }

 private:
  std::optional<std::chrono::steady_clock::time_point> since_;
  std::chrono::steady_clock::time_point last_{};
};

// At most `reloads` reloads within any `window` of time.
class CrashBudget {
 public:
  CrashBudget(std::size_t reloads, std::chrono::steady_clock::duration window)
      : reloads_(reloads), window_(window) {}
  // Whether one more reload fits now; a reload that fits is counted.
  bool spend(std::chrono::steady_clock::time_point now);

 private:
  std::size_t reloads_;
  std::chrono::steady_clock::duration window_;
  std::deque<std::chrono::steady_clock::time_point> spent_;
};

// What the recovery asks of the view.
namespace recovery {
struct Load {  // a top-level navigation to the page's own address or to the recovery page
  std::string address;
  bool operator==(const Load&) const = default;
};
struct Reload {
  bool operator==(const Reload&) const = default;
};
struct StartTimer {  // one timer: starting it again replaces the previous one
  std::chrono::milliseconds delay;
  bool operator==(const StartTimer&) const = default;
};
struct StopTimer {
  bool operator==(const StopTimer&) const = default;
};
struct Report {  // one line for whoever reads the program's standard error
  std::string line;
  bool operator==(const Report&) const = default;
};
struct RebuildHost {  // make the engine's host of the view again
  bool operator==(const RebuildHost&) const = default;
};
}  // namespace recovery
using RecoveryAction = std::variant<recovery::Load, recovery::Reload, recovery::StartTimer,
                                    recovery::StopTimer, recovery::Report, recovery::RebuildHost>;
using RecoveryActions = std::vector<RecoveryAction>;

// Where the recovery stands.
namespace recovery {
struct Showing {  // a page is on screen; nothing is pending
  bool operator==(const Showing&) const = default;
};
struct Waiting {  // the recovery page is on screen and the timer runs
  std::string address;
  RecoveryReason reason;
  bool operator==(const Waiting&) const = default;
};
struct Retrying {  // the address is being loaded again
  std::string address;
  RecoveryReason reason;
  bool operator==(const Retrying&) const = default;
};
struct Rebuilding {  // the host is gone; a new one is being made, or will be when the timer fires
  std::string address;  // what to open in it
  bool timer_running;
  bool operator==(const Rebuilding&) const = default;
};
}  // namespace recovery
using RecoveryState =
    std::variant<recovery::Showing, recovery::Waiting, recovery::Retrying, recovery::Rebuilding>;

class Recovery {
 public:
  using Clock = std::chrono::steady_clock;

  // `local_origin` is where the recovery page lives; `home`, the address brought back when
  // nothing was shown yet (the view's start address).
  Recovery(std::string local_origin, std::string home);

  // A top-level document that is not the engine's error page has committed at `address`.
  RecoveryActions committed(std::string_view address);
  // A top-level navigation to `address` failed; `detail` is the engine's reason, for the
  // report.
  RecoveryActions failed(const std::string& address, LoadFailure failure, std::string_view detail);
  // The engine's content process ended abnormally while the view showed `shown`.
  RecoveryActions content_lost(const std::string& shown, Clock::time_point now);
  // The engine's host of the view is gone while it showed `shown`.
  RecoveryActions host_lost(const std::string& shown, Clock::time_point now);
  // A new host is in place.
  RecoveryActions host_ready();
  // Making a new host failed.
  RecoveryActions host_failed(std::string_view detail);
  RecoveryActions timer_fired();
  RecoveryActions network_available();
  // The user asked for a reload (F5, Ctrl+R).
  RecoveryActions reload_requested();

  const RecoveryState& state() const { return state_; }

  static constexpr std::size_t kCrashReloads = 3;
  static constexpr std::size_t kHostRebuilds = 3;
  static constexpr std::chrono::minutes kBudgetWindow{1};

 private:
  bool is_recovery_page(std::string_view address) const;
  // The address to bring back: the one a wait or a rebuild is for, else `shown` unless it
  // is empty or the recovery page, else the last page committed.
  std::string page_behind(const std::string& shown) const;
  // Shows the recovery page for `address` and starts the wait.
  void wait(RecoveryActions& out, const std::string& address, RecoveryReason reason);
  // Tries the waiting address now.
  RecoveryActions retry(const char* why);

  std::string local_origin_;
  RecoveryState state_;
  RetrySchedule schedule_;
  CrashBudget crashes_{kCrashReloads, kBudgetWindow};
  CrashBudget host_losses_{kHostRebuilds, kBudgetWindow};
  std::string last_page_;  // the last address committed that was not the recovery page
};

}  // namespace shell
