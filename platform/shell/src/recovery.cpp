#include "shell/backend/recovery.h"

#include <array>

#include "shell/backend/local_site.h"

namespace shell {
namespace {

using namespace recovery;

constexpr std::array<std::chrono::seconds, 5> kDelays{
    std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8),
    std::chrono::seconds(15), std::chrono::seconds(30)};

std::string fill(std::string_view format, std::string_view address, std::string_view detail) {
  std::string out;
  for (std::size_t at = 0; at < format.size();) {
    if (format.substr(at, 9) == "{address}") {
      out += address;
      at += 9;
    } else if (format.substr(at, 8) == "{detail}") {
      out += detail;
      at += 8;
    } else {
      out.push_back(format[at++]);
    }
  }
  return out;
}

std::string seconds_text(std::chrono::seconds delay) {
  return std::to_string(delay.count()) + " s";
}

}  // namespace

// One case per kind of failure, and no default: a kind without its policy does not compile
// (-Wswitch, part of -Wall, is an error under -Werror).
FailurePolicy failure_policy(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::network:
      return {true, FailureScreen::recovery_page, "{address} cannot be reached ({detail})"};
    // A certificate the engine refuses is never retried into acceptance: its refusal stays.
    case LoadFailure::certificate:
      return {false, FailureScreen::engine_page,
              "{address}: certificate refused ({detail}); not tried again"};
    case LoadFailure::cancelled:
      return {false, FailureScreen::unchanged, ""};
    // The system took the address (a download, a mail or phone link): nothing failed, and
    // nothing is written: a mail or phone address is a customer's, a data: one megabytes.
    case LoadFailure::handed_off:
      return {false, FailureScreen::unchanged, ""};
    // The server's own answer: its page is what the application wants shown.
    case LoadFailure::http_error:
      return {false, FailureScreen::unchanged, ""};
    case LoadFailure::other:
      return {false, FailureScreen::engine_page, ""};
  }
  // Only a value cast from outside the enumeration gets here.
  return failure_policy(LoadFailure::other);
}

std::chrono::seconds RetrySchedule::next() {
  const std::chrono::seconds delay =
      kDelays[attempt_ < kDelays.size() ? attempt_ : kDelays.size() - 1];
  if (attempt_ < kDelays.size()) ++attempt_;
  return delay;
}

HangWatch::Verdict HangWatch::not_answering(std::chrono::steady_clock::time_point now) {
  const bool fresh = !since_ || now - last_ > kPatience;
  if (fresh) since_ = now;
  last_ = now;
  if (now - *since_ < kPatience) return fresh ? Verdict::started : Verdict::waiting;
  since_.reset();
  return Verdict::lost;
}

bool CrashBudget::spend(std::chrono::steady_clock::time_point now) {
  while (!spent_.empty() && now - spent_.front() >= window_) spent_.pop_front();
  if (spent_.size() >= reloads_) return false;
  spent_.push_back(now);
  return true;
}

Recovery::Recovery(std::string local_origin, std::string home)
    : local_origin_(std::move(local_origin)), last_page_(std::move(home)) {}

bool Recovery::is_recovery_page(std::string_view address) const {
  const std::string prefix = local_origin_ + std::string(kRecoveryPagePath);
  return address.substr(0, prefix.size()) == prefix;
}

std::string Recovery::page_behind(const std::string& shown) const {
  if (const auto* waiting = std::get_if<Waiting>(&state_)) return waiting->address;
  if (const auto* retrying = std::get_if<Retrying>(&state_)) return retrying->address;
  if (const auto* rebuilding = std::get_if<Rebuilding>(&state_)) return rebuilding->address;
  return shown.empty() || is_recovery_page(shown) ? last_page_ : shown;
}

void Recovery::wait(RecoveryActions& out, const std::string& address, RecoveryReason reason) {
  const std::chrono::seconds delay = schedule_.next();
  out.push_back(StartTimer{delay});
  out.push_back(Load{recovery_page_address(local_origin_, reason, address, delay)});
  out.push_back(Report{"next attempt at " + address + " in " + seconds_text(delay)});
  state_ = Waiting{address, reason};
}

RecoveryActions Recovery::retry(const char* why) {
  const auto* waiting = std::get_if<Waiting>(&state_);
  if (waiting == nullptr) return {};
  Retrying next{waiting->address, waiting->reason};
  RecoveryActions out{StopTimer{}, Report{std::string(why) + "; trying " + next.address + " again"},
                      Load{next.address}};
  state_ = std::move(next);
  return out;
}

RecoveryActions Recovery::committed(std::string_view address) {
  if (is_recovery_page(address)) return {};
  // Whatever page committed replaces the one that could not be shown: the recovery ends.
  last_page_ = std::string(address);
  schedule_.reset();
  RecoveryActions out;
  const auto* rebuilding = std::get_if<Rebuilding>(&state_);
  if (std::holds_alternative<Waiting>(state_) || (rebuilding && rebuilding->timer_running)) {
    out.push_back(StopTimer{});
  }
  state_ = Showing{};
  return out;
}

RecoveryActions Recovery::failed(const std::string& address, LoadFailure failure,
                                 std::string_view detail) {
  if (is_recovery_page(address) || std::holds_alternative<Rebuilding>(state_)) return {};
  const FailurePolicy policy = failure_policy(failure);
  RecoveryActions out;
  if (!policy.report.empty()) out.push_back(Report{fill(policy.report, address, detail)});
  if (policy.retry) {
    wait(out, address, RecoveryReason::unreachable);
    return out;
  }
  // A navigation that was replaced or stopped leaves everything as it was; any other answer
  // ends a wait, as the engine's own page now stands.
  if (policy.screen == FailureScreen::unchanged) return out;
  if (std::holds_alternative<Waiting>(state_)) out.push_back(StopTimer{});
  state_ = Showing{};
  return out;
}

RecoveryActions Recovery::content_lost(const std::string& shown, Clock::time_point now) {
  RecoveryActions out;
  if (const auto* waiting = std::get_if<Waiting>(&state_)) {
    // The recovery page itself went down: show it again, the wait goes on.
    out.push_back(
        Report{"web content ended abnormally while waiting; showing the recovery page again"});
    const Waiting again = *waiting;
    wait(out, again.address, again.reason);
    return out;
  }
  if (std::holds_alternative<Rebuilding>(state_)) return out;
  const std::string address = page_behind(shown);
  if (address.empty()) return out;
  if (crashes_.spend(now)) {
    out.push_back(Report{"web content ended abnormally; reloading " + address});
    out.push_back(Load{address});
    return out;
  }
  out.push_back(Report{"web content ended abnormally " + std::to_string(kCrashReloads + 1) +
                       " times within a minute"});
  wait(out, address, RecoveryReason::crashed);
  return out;
}

RecoveryActions Recovery::host_lost(const std::string& shown, Clock::time_point now) {
  RecoveryActions out;
  const std::string address = page_behind(shown);
  const auto* rebuilding = std::get_if<Rebuilding>(&state_);
  if (std::holds_alternative<Waiting>(state_) || (rebuilding && rebuilding->timer_running)) {
    out.push_back(StopTimer{});
  }
  if (host_losses_.spend(now)) {
    out.push_back(Report{"the web view's host ended; making a new one"});
    out.push_back(RebuildHost{});
    state_ = Rebuilding{address, false};
    return out;
  }
  const std::chrono::seconds delay = schedule_.next();
  out.push_back(Report{"the web view's host ended " + std::to_string(kHostRebuilds + 1) +
                       " times within a minute; next attempt in " + seconds_text(delay)});
  out.push_back(StartTimer{delay});
  state_ = Rebuilding{address, true};
  return out;
}

RecoveryActions Recovery::host_ready() {
  const auto* rebuilding = std::get_if<Rebuilding>(&state_);
  if (rebuilding == nullptr) return {};
  RecoveryActions out;
  if (!rebuilding->address.empty()) out.push_back(Load{rebuilding->address});
  state_ = Showing{};
  return out;
}

RecoveryActions Recovery::host_failed(std::string_view detail) {
  const auto* rebuilding = std::get_if<Rebuilding>(&state_);
  if (rebuilding == nullptr) return {};
  const std::chrono::seconds delay = schedule_.next();
  RecoveryActions out{Report{"a new web view cannot be made (" + std::string(detail) +
                             "); next attempt in " + seconds_text(delay)},
                      StartTimer{delay}};
  state_ = Rebuilding{rebuilding->address, true};
  return out;
}

RecoveryActions Recovery::timer_fired() {
  if (const auto* rebuilding = std::get_if<Rebuilding>(&state_)) {
    if (!rebuilding->timer_running) return {};
    state_ = Rebuilding{rebuilding->address, false};
    return {Report{"the wait is over; making a new web view"}, RebuildHost{}};
  }
  return retry("the wait is over");
}

RecoveryActions Recovery::network_available() { return retry("the network is back"); }

RecoveryActions Recovery::reload_requested() {
  if (std::holds_alternative<Waiting>(state_)) return retry("reload asked for");
  if (const auto* retrying = std::get_if<Retrying>(&state_)) {
    return {Report{"reload asked for; trying " + retrying->address + " again"},
            Load{retrying->address}};
  }
  if (std::holds_alternative<Showing>(state_)) return {Reload{}};
  return {};
}

}  // namespace shell
