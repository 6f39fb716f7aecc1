#include "shell/backend/recovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace shell {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kOrigin = "hublot://localhost";
constexpr const char* kHome = "https://app.example/app/";
constexpr const char* kApp = "https://app.example/app/caisse";

std::string recovery_page(RecoveryReason reason, int seconds_left) {
  return recovery_page_address(kOrigin, reason, kApp, seconds(seconds_left));
}

// Actions and states as short lines, so that a table reads like what the view does.
std::string describe(const RecoveryAction& action) {
  return std::visit(
      [](const auto& step) -> std::string {
        using Step = std::decay_t<decltype(step)>;
        if constexpr (std::is_same_v<Step, recovery::Load>) return "load " + step.address;
        if constexpr (std::is_same_v<Step, recovery::Reload>) return "reload";
        if constexpr (std::is_same_v<Step, recovery::StartTimer>) {
          return "timer " + std::to_string(step.delay.count());
        }
        if constexpr (std::is_same_v<Step, recovery::StopTimer>) return "stop timer";
        if constexpr (std::is_same_v<Step, recovery::Report>) return "report: " + step.line;
        if constexpr (std::is_same_v<Step, recovery::RebuildHost>) return "rebuild host";
      },
      action);
}

std::vector<std::string> describe(const RecoveryActions& actions) {
  std::vector<std::string> out;
  for (const RecoveryAction& action : actions) out.push_back(describe(action));
  return out;
}

std::string describe(const RecoveryState& state) {
  return std::visit(
      [](const auto& where) -> std::string {
        using Where = std::decay_t<decltype(where)>;
        const auto reason = [](RecoveryReason r) {
          return r == RecoveryReason::crashed ? " (crashed)" : " (unreachable)";
        };
        if constexpr (std::is_same_v<Where, recovery::Showing>) return "showing";
        if constexpr (std::is_same_v<Where, recovery::Waiting>) {
          return "waiting " + where.address + reason(where.reason);
        }
        if constexpr (std::is_same_v<Where, recovery::Retrying>) {
          return "retrying " + where.address + reason(where.reason);
        }
        if constexpr (std::is_same_v<Where, recovery::Rebuilding>) {
          return "rebuilding " + where.address + (where.timer_running ? " after the timer" : "");
        }
      },
      state);
}

using Event = std::function<RecoveryActions(Recovery&)>;
const Clock::time_point kStart{};

Event failed(LoadFailure failure, const std::string& address = kApp) {
  return [=](Recovery& r) { return r.failed(address, failure, "détail"); };
}
Event committed(const std::string& address) {
  return [=](Recovery& r) { return r.committed(address); };
}
Event content_lost(const std::string& shown, int at = 0) {
  return [=](Recovery& r) { return r.content_lost(shown, kStart + seconds(at)); };
}
Event host_lost(const std::string& shown, int at = 0) {
  return [=](Recovery& r) { return r.host_lost(shown, kStart + seconds(at)); };
}
const Event kTimer = [](Recovery& r) { return r.timer_fired(); };
const Event kNetwork = [](Recovery& r) { return r.network_available(); };
const Event kReloadKey = [](Recovery& r) { return r.reload_requested(); };
const Event kHostReady = [](Recovery& r) { return r.host_ready(); };
const Event kHostFailed = [](Recovery& r) { return r.host_failed("0x80004005"); };

// Where each state is reached from: the events that lead there from a fresh view that
// shows the page.
const std::vector<Event> kShowing{committed(kApp)};
const std::vector<Event> kWaiting{committed(kApp), failed(LoadFailure::network)};
const std::vector<Event> kRetrying{committed(kApp), failed(LoadFailure::network), kTimer};
const std::vector<Event> kRebuilding{committed(kApp), host_lost(kApp)};
const std::vector<Event> kRebuildingLater{committed(kApp), host_lost(kApp), kHostFailed};

struct Case {
  const char* name;
  std::vector<Event> before;
  Event event;
  std::vector<std::string> actions;
  std::string state;
};

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recovery recovery(kOrigin, kHome);
    for (const Event& event : c.before) event(recovery);
    EXPECT_EQ(describe(c.event(recovery)), c.actions);
    EXPECT_EQ(describe(recovery.state()), c.state);
  }
}

const std::string kCannotBeReached = std::string("report: ") + kApp + " cannot be reached (détail)";
const std::string kNextIn2 = std::string("report: next attempt at ") + kApp + " in 2 s";
const std::string kNextIn4 = std::string("report: next attempt at ") + kApp + " in 4 s";
const std::string kWaitingUnreachable = std::string("waiting ") + kApp + " (unreachable)";
const std::string kRetryingUnreachable = std::string("retrying ") + kApp + " (unreachable)";

TEST(Recovery, NavigationFailuresByKindOfFailure) {
  run_table({
      {"a network failure: the recovery page and a wait",
       kShowing,
       failed(LoadFailure::network),
       {kCannotBeReached, "timer 2000", "load " + recovery_page(RecoveryReason::unreachable, 2),
        kNextIn2},
       kWaitingUnreachable},
      {"a refused certificate stands, written down once",
       kShowing,
       failed(LoadFailure::certificate),
       {std::string("report: ") + kApp + ": certificate refused (détail); not tried again"},
       "showing"},
      {"a cancelled navigation changes nothing",
       kShowing,
       failed(LoadFailure::cancelled),
       {},
       "showing"},
      {"any other failure is left to the engine",
       kShowing,
       failed(LoadFailure::other),
       {},
       "showing"},
      {"an address handed to the system changes nothing and writes nothing",
       kShowing,
       failed(LoadFailure::handed_off),
       {},
       "showing"},
      {"the server's own error page stands",
       kShowing,
       failed(LoadFailure::http_error),
       {},
       "showing"},
      {"while waiting, an address handed to the system leaves the wait as it is",
       kWaiting,
       failed(LoadFailure::handed_off),
       {},
       kWaitingUnreachable},
      {"while waiting, the server's own error page leaves the wait as it is",
       kWaiting,
       failed(LoadFailure::http_error),
       {},
       kWaitingUnreachable},
      {"while waiting, a refused certificate ends the wait: the engine's page stands",
       kWaiting,
       failed(LoadFailure::certificate),
       {std::string("report: ") + kApp + ": certificate refused (détail); not tried again",
        "stop timer"},
       "showing"},
      {"while waiting, any other failure ends the wait",
       kWaiting,
       failed(LoadFailure::other),
       {"stop timer"},
       "showing"},
      {"the retry fails again: a longer wait",
       kRetrying,
       failed(LoadFailure::network),
       {kCannotBeReached, "timer 4000", "load " + recovery_page(RecoveryReason::unreachable, 4),
        kNextIn4},
       kWaitingUnreachable},
      {"the retry gets another answer: the engine's page stands",
       kRetrying,
       failed(LoadFailure::other),
       {},
       "showing"},
      {"the retry is replaced by another navigation: still retrying",
       kRetrying,
       failed(LoadFailure::cancelled),
       {},
       kRetryingUnreachable},
      {"the recovery page's own failures are not the page's",
       kWaiting,
       failed(LoadFailure::network, recovery_page(RecoveryReason::unreachable, 2)),
       {},
       kWaitingUnreachable},
      {"a failure while the host is being made again is nobody's",
       kRebuilding,
       failed(LoadFailure::network),
       {},
       std::string("rebuilding ") + kApp},
  });
}

TEST(Recovery, WaitsEndByTimerNetworkKeyOrAnyPage) {
  run_table({
      {"the timer",
       kWaiting,
       kTimer,
       {"stop timer", std::string("report: the wait is over; trying ") + kApp + " again",
        std::string("load ") + kApp},
       kRetryingUnreachable},
      {"the network comes back",
       kWaiting,
       kNetwork,
       {"stop timer", std::string("report: the network is back; trying ") + kApp + " again",
        std::string("load ") + kApp},
       kRetryingUnreachable},
      {"a reload key on the recovery page tries the address, not the page",
       kWaiting,
       kReloadKey,
       {"stop timer", std::string("report: reload asked for; trying ") + kApp + " again",
        std::string("load ") + kApp},
       kRetryingUnreachable},
      {"a reload key while retrying tries again",
       kRetrying,
       kReloadKey,
       {std::string("report: reload asked for; trying ") + kApp + " again",
        std::string("load ") + kApp},
       kRetryingUnreachable},
      {"the recovery page showing ends nothing",
       kWaiting,
       committed(recovery_page(RecoveryReason::unreachable, 2)),
       {},
       kWaitingUnreachable},
      {"any page committing ends the wait",
       kWaiting,
       committed("https://app.example/ailleurs"),
       {"stop timer"},
       "showing"},
      {"the page committing ends the retry", kRetrying, committed(kApp), {}, "showing"},
      {"after a page, the delays start over",
       {committed(kApp), failed(LoadFailure::network), kTimer, failed(LoadFailure::network), kTimer,
        committed(kApp)},
       failed(LoadFailure::network),
       {kCannotBeReached, "timer 2000", "load " + recovery_page(RecoveryReason::unreachable, 2),
        kNextIn2},
       kWaitingUnreachable},
      {"with nothing waiting the network and the timer change nothing",
       kShowing,
       kNetwork,
       {},
       "showing"},
      {"with nothing waiting a reload key reloads the page",
       kShowing,
       kReloadKey,
       {"reload"},
       "showing"},
  });
}

TEST(Recovery, ContentLostIsReloadedAFewTimesAMinuteThenWaitedFor) {
  const std::string reloading = std::string("report: web content ended abnormally; reloading ");
  const std::vector<Event> three{committed(kApp), content_lost(kApp, 0), content_lost(kApp, 1),
                                 content_lost(kApp, 2)};
  std::vector<Event> fourth_waits = three;
  fourth_waits.push_back(content_lost(kApp, 5));
  run_table({
      {"the page shown is reloaded",
       kShowing,
       content_lost(kApp),
       {reloading + kApp, std::string("load ") + kApp},
       "showing"},
      {"a fourth within the minute: the recovery page, crashed",
       three,
       content_lost(kApp, 30),
       {"report: web content ended abnormally 4 times within a minute", "timer 2000",
        "load " + recovery_page(RecoveryReason::crashed, 2), kNextIn2},
       std::string("waiting ") + kApp + " (crashed)"},
      {"the recovery page itself: shown again, the wait goes on with its reason",
       fourth_waits,
       content_lost(recovery_page(RecoveryReason::crashed, 2), 6),
       {"report: web content ended abnormally while waiting; showing the recovery page again",
        "timer 4000", "load " + recovery_page(RecoveryReason::crashed, 4), kNextIn4},
       std::string("waiting ") + kApp + " (crashed)"},
      {"a minute later the budget is back",
       three,
       content_lost(kApp, 61),
       {reloading + kApp, std::string("load ") + kApp},
       "showing"},
      {"while retrying: the address being retried is reloaded, not the recovery page",
       kRetrying,
       content_lost(recovery_page(RecoveryReason::unreachable, 2)),
       {reloading + kApp, std::string("load ") + kApp},
       kRetryingUnreachable},
      {"nothing shown: the last page",
       {committed(kApp)},
       content_lost(""),
       {reloading + kApp, std::string("load ") + kApp},
       "showing"},
      {"nothing ever committed: the start address",
       {},
       content_lost(""),
       {reloading + kHome, std::string("load ") + kHome},
       "showing"},
      {"while the host is being made again: nothing",
       kRebuilding,
       content_lost(kApp),
       {},
       std::string("rebuilding ") + kApp},
  });
}

TEST(Recovery, ALostHostIsMadeAgainWithABudgetOfItsOwn) {
  std::vector<Event> three_losses{committed(kApp)};
  for (int i = 0; i < 3; ++i) {
    three_losses.push_back(host_lost(kApp, i));
    three_losses.push_back(kHostReady);
  }
  run_table({
      {"a new host at once",
       kShowing,
       host_lost(kApp),
       {"report: the web view's host ended; making a new one", "rebuild host"},
       std::string("rebuilding ") + kApp},
      {"the new host opens what was shown",
       kRebuilding,
       kHostReady,
       {std::string("load ") + kApp},
       "showing"},
      {"a host that cannot be made is tried again after a wait",
       kRebuilding,
       kHostFailed,
       {"report: a new web view cannot be made (0x80004005); next attempt in 2 s", "timer 2000"},
       std::string("rebuilding ") + kApp + " after the timer"},
      {"then the timer makes it again",
       kRebuildingLater,
       kTimer,
       {"report: the wait is over; making a new web view", "rebuild host"},
       std::string("rebuilding ") + kApp},
      {"a fourth loss within the minute waits first",
       three_losses,
       host_lost(kApp, 10),
       {"report: the web view's host ended 4 times within a minute; next attempt in 2 s",
        "timer 2000"},
       std::string("rebuilding ") + kApp + " after the timer"},
      {"crashes of the content do not spend the host's budget",
       {committed(kApp), content_lost(kApp, 0), content_lost(kApp, 1), content_lost(kApp, 2)},
       host_lost(kApp, 3),
       {"report: the web view's host ended; making a new one", "rebuild host"},
       std::string("rebuilding ") + kApp},
      {"lost while waiting: the waited-for address, the timer stopped",
       kWaiting,
       host_lost(recovery_page(RecoveryReason::unreachable, 2)),
       {"stop timer", "report: the web view's host ended; making a new one", "rebuild host"},
       std::string("rebuilding ") + kApp},
      {"a host ready that nobody waited for changes nothing", kShowing, kHostReady, {}, "showing"},
  });
}

TEST(RetrySchedule, GrowsThenSettlesAtThirtySecondsAndStartsOverWhenReset) {
  RetrySchedule schedule;
  std::vector<long> delays;
  for (int i = 0; i < 8; ++i) delays.push_back(schedule.next().count());
  EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 15, 30, 30, 30, 30}));
  schedule.reset();
  EXPECT_EQ(schedule.next().count(), 2);
}

// Reports of a page that stays hung, at the runtime's own cadence (every 15 s) and faster:
// only 30 s of them in a row give it up, however they are spaced.
TEST(HangWatch, GivesUpOnlyAfterThirtySecondsOfReportsInARow) {
  using V = HangWatch::Verdict;
  struct Case {
    const char* name;
    std::vector<int> reports;  // seconds since the start
    std::vector<V> verdicts;
  };
  const std::vector<Case> cases{
      {"busy for 10 s", {0, 5, 10}, {V::started, V::waiting, V::waiting}},
      {"hung for 30 s, reported every 5 s",
       {0, 5, 10, 15, 20, 25, 30},
       {V::started, V::waiting, V::waiting, V::waiting, V::waiting, V::waiting, V::lost}},
      {"hung for 30 s, reported every 15 s", {0, 15, 30}, {V::started, V::waiting, V::lost}},
      {"reported every 15 s, a hang of 15 s only", {0, 15}, {V::started, V::waiting}},
      {"reports 30 s apart are still in a row", {0, 30}, {V::started, V::lost}},
      {"reports more than 30 s apart are two stretches",
       {0, 31, 46, 61},
       {V::started, V::started, V::waiting, V::lost}},
      {"after giving up, a new stretch",
       {0, 15, 30, 45},
       {V::started, V::waiting, V::lost, V::started}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HangWatch watch;
    std::vector<V> verdicts;
    for (const int at : c.reports) verdicts.push_back(watch.not_answering(kStart + seconds(at)));
    EXPECT_EQ(verdicts, c.verdicts);
  }
  HangWatch answered;
  answered.not_answering(kStart);
  answered.not_answering(kStart + seconds(15));
  answered.answered();
  EXPECT_EQ(answered.not_answering(kStart + seconds(30)), V::started)
      << "an answer in between starts over";
}

TEST(CrashBudget, AllowsAFewReloadsPerWindowOfTime) {
  CrashBudget budget(3, std::chrono::minutes(1));
  EXPECT_TRUE(budget.spend(kStart));
  EXPECT_TRUE(budget.spend(kStart + seconds(10)));
  EXPECT_TRUE(budget.spend(kStart + seconds(20)));
  EXPECT_FALSE(budget.spend(kStart + seconds(59))) << "a fourth within the minute";
  EXPECT_TRUE(budget.spend(kStart + seconds(60))) << "the first has left the window";
  EXPECT_FALSE(budget.spend(kStart + seconds(61)));
}

TEST(RecoveryPage, AddressCarriesReasonDelayAndTheEscapedAddress) {
  EXPECT_EQ(recovery_page_address("hublot://localhost", RecoveryReason::unreachable,
                                  "https://h.example/app/?a=1&b=é#x", seconds(8)),
            "hublot://localhost/.hublot/recovery.html?raison=reseau&dans=8&adresse="
            "https%3A%2F%2Fh.example%2Fapp%2F%3Fa%3D1%26b%3D%C3%A9%23x");
  EXPECT_EQ(recovery_page(RecoveryReason::crashed, 30),
            "hublot://localhost/.hublot/recovery.html?raison=arret&dans=30&adresse="
            "https%3A%2F%2Fapp.example%2Fapp%2Fcaisse");
}

// What the page's script shows and opens is tests/recovery_page.test.mjs's.
TEST(RecoveryPage, ShowsTheProductAsText) {
  const auto page = recovery_page_html("Caisse <b>&\"'");
  ASSERT_TRUE(page) << page.error();
  EXPECT_NE(page->find("<title>Caisse &lt;b&gt;&amp;&quot;&#39;</title>"), std::string::npos);
  EXPECT_NE(page->find("data-produit=\"Caisse &lt;b&gt;&amp;&quot;&#39;\""), std::string::npos);
  EXPECT_EQ(page->find("<b>"), std::string::npos);
}

// Standard error carries the recovery's own lines only: a mail or phone address handed to
// the system is a customer's, and a data: address can be megabytes.
TEST(FailurePolicy, WhatGoesToTheSystemWritesNothing) {
  Recovery recovery("hublot://localhost", kApp);
  EXPECT_TRUE(recovery.failed("mailto:client@example.com", LoadFailure::handed_off, "").empty());
  EXPECT_TRUE(recovery.failed("tel:+33123456789", LoadFailure::handed_off, "").empty());
}

}  // namespace
}  // namespace shell
