#pragma once

// How a web view gets back to its page by itself: when a top-level navigation fails for a
// network reason the view shows the shell's own page and tries the address again after a
// growing delay, or at once when the system says the network is back; when the engine's
// content process ends abnormally the view reloads what it showed, a few times a minute at
// most. The policy is the same on every engine; a backend maps its engine's events onto
// `Recovery` and carries out what it asks through `RecoveryHost`.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Why a top-level navigation ended without its page.
enum class LoadFailure {
  network,      // no route, name unknown, refused, reset, timed out, TLS handshake cut
  certificate,  // the server's certificate was refused: that refusal stands, never retried
  cancelled,    // stopped, or replaced by another navigation
  other,        // anything else the engine refuses (an unsupported scheme, a policy)
};

// 2, 4, 8, 15 seconds, then every 30 seconds.
class RetrySchedule {
 public:
  std::chrono::seconds next();
  void reset() { attempt_ = 0; }

 private:
  std::size_t attempt_ = 0;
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

// The shell's recovery page, one of its own pages at its local origin. It shows the
// product name, why the page is missing, the address tried and a countdown to the next
// attempt, and offers to try at once. It is granted nothing and gets no internals object.
enum class RecoveryReason { unreachable, crashed };
inline constexpr std::string_view kRecoveryPagePath = "/.hublot/recovery.html";
std::string recovery_page_address(std::string_view local_origin, RecoveryReason reason,
                                  std::string_view address, std::chrono::seconds retry_in);
// Its HTML, the same for every failure: it reads what to show from its query.
std::string recovery_page_html(std::string_view product_name);

class RecoveryHost {
 public:
  virtual ~RecoveryHost() = default;
  // A top-level navigation to `address` (the page's own, or the recovery page).
  virtual void load(const std::string& address) = 0;
  virtual void reload() = 0;
  // One pending timer: starting it again replaces the previous one.
  virtual void start_timer(std::chrono::milliseconds delay) = 0;
  virtual void stop_timer() = 0;
  // One line for whoever reads the program's standard error.
  virtual void report(const std::string& line) = 0;
};

class Recovery {
 public:
  Recovery(RecoveryHost& host, std::string local_origin)
      : host_(host), local_origin_(std::move(local_origin)) {}

  // A top-level document has committed at `address`.
  void committed(std::string_view address);
  // A top-level navigation to `address` failed. `detail` is the engine's reason, for the
  // report.
  void navigation_failed(const std::string& address, LoadFailure failure, std::string_view detail);
  // The engine's content process ended abnormally while the view showed `shown`.
  void content_crashed(const std::string& shown, std::chrono::steady_clock::time_point now);
  void timer_fired();
  void network_available();
  // The user asked for a reload (F5, Ctrl+R).
  void reload_requested();

  // The address waiting to be tried again, if any.
  const std::optional<std::string>& pending() const { return pending_; }

  static constexpr std::size_t kCrashReloads = 3;
  static constexpr std::chrono::minutes kCrashWindow{1};

 private:
  bool is_recovery_page(std::string_view address) const;
  void wait_and_retry(const std::string& address, RecoveryReason reason);
  void retry_now(const char* why);

  RecoveryHost& host_;
  std::string local_origin_;
  RetrySchedule schedule_;
  CrashBudget crashes_{kCrashReloads, kCrashWindow};
  std::optional<std::string> pending_;
  RecoveryReason pending_reason_ = RecoveryReason::unreachable;
  std::string last_page_;  // the last address committed that was not the recovery page
};

}  // namespace shell
