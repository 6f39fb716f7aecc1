#include "shell/backend/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/backend/local_origin.h"
#include "url/url.h"

namespace shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Records what the policy asks of the web view, in order.
class FakeHost final : public RecoveryHost {
 public:
  void load(const std::string& address) override { calls.push_back("load " + address); }
  void reload() override { calls.push_back("reload"); }
  void start_timer(milliseconds delay) override {
    calls.push_back("timer " + std::to_string(delay.count()));
    timer_running = true;
  }
  void stop_timer() override {
    calls.push_back("stop timer");
    timer_running = false;
  }
  void report(const std::string& line) override { reports.push_back(line); }

  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::vector<std::string> reports;
  bool timer_running = false;
};

constexpr const char* kApp = "https://app.example/app/";

std::string recovery_page(RecoveryReason reason, int seconds_left) {
  return recovery_page_address(kLocalOrigin, reason, kApp, seconds(seconds_left));
}

TEST(RetrySchedule, GrowsThenSettlesAtThirtySecondsAndStartsOverWhenReset) {
  RetrySchedule schedule;
  std::vector<long> delays;
  for (int i = 0; i < 8; ++i) delays.push_back(schedule.next().count());
  EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 15, 30, 30, 30, 30}));
  schedule.reset();
  EXPECT_EQ(schedule.next().count(), 2);
}

TEST(CrashBudget, AllowsAFewReloadsPerWindowOfTime) {
  CrashBudget budget(3, std::chrono::minutes(1));
  const Clock::time_point start{};
  EXPECT_TRUE(budget.spend(start));
  EXPECT_TRUE(budget.spend(start + seconds(10)));
  EXPECT_TRUE(budget.spend(start + seconds(20)));
  EXPECT_FALSE(budget.spend(start + seconds(59))) << "a fourth within the minute";
  EXPECT_TRUE(budget.spend(start + seconds(60))) << "the first has left the window";
  EXPECT_FALSE(budget.spend(start + seconds(61)));
}

TEST(RecoveryPage, AddressCarriesReasonDelayAndTheEscapedAddress) {
  EXPECT_EQ(recovery_page_address("hublot://localhost", RecoveryReason::unreachable,
                                  "https://h.example/app/?a=1&b=é#x", seconds(8)),
            "hublot://localhost/.hublot/recovery.html?raison=reseau&dans=8&adresse="
            "https%3A%2F%2Fh.example%2Fapp%2F%3Fa%3D1%26b%3D%C3%A9%23x");
  EXPECT_EQ(recovery_page(RecoveryReason::crashed, 30),
            "hublot://localhost/.hublot/recovery.html?raison=arret&dans=30&adresse="
            "https%3A%2F%2Fapp.example%2Fapp%2F");
}

TEST(RecoveryPage, ShowsTheProductAsTextAndOpensOnlyWebAddresses) {
  const std::string page = recovery_page_html("Caisse <b>&\"'");
  EXPECT_NE(page.find("<title>Caisse &lt;b&gt;&amp;&quot;&#39;</title>"), std::string::npos);
  EXPECT_NE(page.find("data-produit=\"Caisse &lt;b&gt;&amp;&quot;&#39;\""), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("Réessayer maintenant"), std::string::npos);
  EXPECT_NE(page.find("/^https?:\\/\\//i.test(address)"), std::string::npos)
      << "the button must not open a javascript: address from the query";
  EXPECT_EQ(page.find("innerHTML"), std::string::npos);
}

// The shell's own pages never invoke anything, whatever the grants; network documents may
// be judged by the grants; about:, data: and blob: documents never.
TEST(LocalOrigin, OnlyNetworkDocumentsAndGrantedProgramPagesMayInvoke) {
  struct Case {
    const char* address;
    bool granted_local;
    bool may;
  };
  const std::vector<Case> cases{
      {"https://app.example/app/", false, true},
      {"http://app.example/app/", false, true},
      {"about:blank", true, false},
      {"data:text/html,<p>x", true, false},
      {"blob:https://app.example/0c6d", true, false},
      {"hublot://localhost/index.html", false, false},
      {"hublot://localhost/index.html", true, true},
      {"hublot://localhost/.hublot/recovery.html?raison=reseau", true, false},
      {"file:///etc/passwd", true, false},
      // The local origin where an engine answers http(s) requests only.
      {"https://hublot.localhost/index.html", false, false},
      {"https://hublot.localhost/index.html", true, true},
      {"https://hublot.localhost/.hublot/recovery.html", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto parsed = url::Url::parse(c.address);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(document_may_invoke(*parsed, c.granted_local), c.may);
  }
}

class RecoveryTest : public ::testing::Test {
 protected:
  FakeHost host_;
  Recovery recovery_{host_, std::string(kLocalOrigin)};
};

TEST_F(RecoveryTest, AnUnreachableAddressIsTriedAgainWithGrowingDelaysUntilItLoads) {
  recovery_.navigation_failed(kApp, LoadFailure::network, "Connection refused");
  EXPECT_EQ(host_.take(),
            (std::vector<std::string>{"timer 2000",
                                      "load " + recovery_page(RecoveryReason::unreachable, 2)}));
  recovery_.committed(recovery_page(RecoveryReason::unreachable, 2));
  EXPECT_TRUE(host_.take().empty()) << "showing the recovery page ends nothing";
  ASSERT_TRUE(recovery_.pending().has_value());

  recovery_.timer_fired();
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"stop timer", std::string("load ") + kApp}));
  recovery_.navigation_failed(kApp, LoadFailure::network, "Connection refused");
  EXPECT_EQ(host_.take(),
            (std::vector<std::string>{"timer 4000",
                                      "load " + recovery_page(RecoveryReason::unreachable, 4)}));
  recovery_.timer_fired();
  host_.take();

  recovery_.committed(kApp);
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"stop timer"}));
  EXPECT_FALSE(recovery_.pending().has_value());
  // The next failure starts over from the shortest delay.
  recovery_.navigation_failed(kApp, LoadFailure::network, "reset");
  EXPECT_EQ(host_.take().front(), "timer 2000");
  EXPECT_FALSE(host_.reports.empty());
  EXPECT_NE(host_.reports.front().find("Connection refused"), std::string::npos);
}

TEST_F(RecoveryTest, TheNetworkComingBackAndAReloadKeyTryAtOnce) {
  recovery_.network_available();
  recovery_.reload_requested();
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"reload"}))
      << "nothing waits: the network changes nothing, the key reloads the page";

  recovery_.navigation_failed(kApp, LoadFailure::network, "no route");
  host_.take();
  recovery_.network_available();
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"stop timer", std::string("load ") + kApp}));
  recovery_.navigation_failed(kApp, LoadFailure::network, "no route");
  host_.take();
  recovery_.reload_requested();
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"stop timer", std::string("load ") + kApp}))
      << "a reload on the recovery page tries the address, not the recovery page";
}

TEST_F(RecoveryTest, RefusedCertificatesCancelledAndOtherFailuresAreLeftToTheEngine) {
  for (const LoadFailure failure :
       {LoadFailure::certificate, LoadFailure::cancelled, LoadFailure::other}) {
    recovery_.navigation_failed(kApp, failure, "x");
  }
  EXPECT_TRUE(host_.take().empty());
  EXPECT_FALSE(recovery_.pending().has_value());
  recovery_.timer_fired();
  recovery_.network_available();
  EXPECT_TRUE(host_.take().empty()) << "no retry loop after a refused certificate";
  ASSERT_EQ(host_.reports.size(), 1u) << "the certificate refusal is written down once";
  EXPECT_NE(host_.reports[0].find("certificate"), std::string::npos);
}

TEST_F(RecoveryTest, ACrashReloadsTheShownPageAFewTimesAMinuteThenWaits) {
  recovery_.committed(kApp);
  host_.take();
  const Clock::time_point start{};
  for (int i = 0; i < 3; ++i) {
    recovery_.content_crashed(kApp, start + seconds(i));
    EXPECT_EQ(host_.take(), (std::vector<std::string>{std::string("load ") + kApp}));
  }
  recovery_.content_crashed(kApp, start + seconds(5));
  EXPECT_EQ(host_.take(), (std::vector<std::string>{
                              "timer 2000", "load " + recovery_page(RecoveryReason::crashed, 2)}));
  // A crash of the recovery page itself keeps the wait and its reason.
  recovery_.content_crashed(recovery_page(RecoveryReason::crashed, 2), start + seconds(6));
  EXPECT_EQ(host_.take(), (std::vector<std::string>{
                              "timer 4000", "load " + recovery_page(RecoveryReason::crashed, 4)}));
  recovery_.timer_fired();
  recovery_.committed(kApp);
  host_.take();
  // A minute later the budget is back.
  recovery_.content_crashed(kApp, start + seconds(70));
  EXPECT_EQ(host_.take(), (std::vector<std::string>{std::string("load ") + kApp}));
  // 3 reloads, 2 lines each for the two waits, the retry, the reload a minute later.
  EXPECT_EQ(host_.reports.size(), 9u);
}

TEST_F(RecoveryTest, ACrashWithNoAddressReloadsTheLastPage) {
  recovery_.committed("https://app.example/app/caisse");
  host_.take();
  recovery_.content_crashed("", Clock::time_point{});
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"load https://app.example/app/caisse"}));
  FakeHost fresh;
  Recovery nothing_shown(fresh, std::string(kLocalOrigin));
  nothing_shown.content_crashed("", Clock::time_point{});
  EXPECT_TRUE(fresh.calls.empty());
}

}  // namespace
}  // namespace shell
