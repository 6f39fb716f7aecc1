// What the recovery makes of the runtime's and the system's events: a failed navigation's
// web error status, and the network list manager's connectivity reports.

#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <variant>

#include "network_watch.h"
#include "web_error.h"

namespace shell::webview2 {
namespace {

constexpr char kPage[] = "https://app.example/caisse/";

// What the core does with a navigation that the runtime failed with `status`: the line the
// technician reads first on standard error (empty: none), and whether the address is tried again
// behind the recovery page.
struct Outcome {
  std::string report;
  bool retried = false;
  shell::FailureScreen screen = shell::FailureScreen::unchanged;
  bool operator==(const Outcome&) const = default;
};

Outcome told_of(const NavigationFacts& facts, WebErrorStatus status) {
  shell::Recovery recovery("hublot://localhost", kPage);
  static_cast<void>(recovery.committed(kPage));
  const shell::LoadFailure failure = classify_failure(facts, status);
  Outcome outcome;
  outcome.screen = shell::failure_policy(failure).screen;
  for (const shell::RecoveryAction& action :
       recovery.failed(kPage, failure, describe_web_error(status))) {
    const auto* report = std::get_if<shell::recovery::Report>(&action);
    if (report != nullptr && outcome.report.empty()) outcome.report = report->line;
    if (std::holds_alternative<shell::recovery::StartTimer>(action)) outcome.retried = true;
  }
  return outcome;
}

// Each status as a till meets it: the runtime's error page has taken the page's place, and
// the core is told what happened in words a technician reads.
TEST(WebError, EachStatusIsToldToTheCoreAsWhatHappened) {
  using shell::FailureScreen;
  NavigationFacts facts;
  facts.uri = kPage;
  facts.error_page_committed = true;
  const auto unreachable = [](const char* words) {
    return Outcome{std::string(kPage) + " cannot be reached (" + words + ")", true,
                   FailureScreen::recovery_page};
  };
  const auto refused = [](const char* words) {
    return Outcome{std::string(kPage) + ": certificate refused (" + words + "); not tried again",
                   false, FailureScreen::engine_page};
  };
  const Outcome runtime_page{"", false, FailureScreen::engine_page};
  const struct {
    WebErrorStatus status;
    Outcome outcome;
  } table[] = {
      {kWebErrorServerUnreachable, unreachable("server unreachable (status 6)")},
      {kWebErrorTimeout, unreachable("timed out (status 7)")},
      {kWebErrorHttpInvalidServerResponse, unreachable("invalid server response (status 8)")},
      {kWebErrorConnectionAborted, unreachable("connection aborted (status 9)")},
      {kWebErrorConnectionReset, unreachable("connection reset (status 10)")},
      {kWebErrorDisconnected, unreachable("disconnected (status 11)")},
      {kWebErrorCannotConnect, unreachable("cannot connect (status 12)")},
      {kWebErrorHostNameNotResolved, unreachable("host name not resolved (status 13)")},
      {kWebErrorCertificateCommonNameIsIncorrect,
       refused("certificate for another name (status 1)")},
      {kWebErrorCertificateExpired, refused("certificate expired (status 2)")},
      {kWebErrorClientCertificateContainsErrors, refused("client certificate refused (status 3)")},
      {kWebErrorCertificateRevoked, refused("certificate revoked (status 4)")},
      {kWebErrorCertificateIsInvalid, refused("certificate invalid (status 5)")},
      // Stopped: what was on screen stays, and nothing is written.
      {kWebErrorOperationCanceled, {"", false, FailureScreen::unchanged}},
      // Anything else the runtime refuses stands, on its own page, and is not tried again.
      {kWebErrorUnknown, runtime_page},
      {kWebErrorRedirectFailed, runtime_page},
      {kWebErrorUnexpectedError, runtime_page},
      {kWebErrorValidAuthenticationCredentialsRequired, runtime_page},
      {kWebErrorValidProxyAuthenticationRequired, runtime_page},
      // A status newer than this program knows is not taken for the network's.
      {static_cast<WebErrorStatus>(40), runtime_page},
  };
  for (const auto& row : table) {
    const Outcome outcome = told_of(facts, row.status);
    EXPECT_EQ(outcome.report, row.outcome.report) << describe_web_error(row.status);
    EXPECT_EQ(outcome.retried, row.outcome.retried) << describe_web_error(row.status);
    EXPECT_EQ(outcome.screen, row.outcome.screen) << describe_web_error(row.status);
  }
  EXPECT_EQ(describe_web_error(static_cast<WebErrorStatus>(40)), "unknown error (status 40)");
}

// What the runtime said of a navigation comes before its status: only a failure whose page
// the runtime's error page replaced is the network's.
TEST(WebError, WhatTheRuntimeSaidOfTheNavigationComesFirst) {
  using shell::LoadFailure;
  const auto facts = [](auto change) {
    NavigationFacts f;
    change(f);
    return f;
  };
  const NavigationFacts error_page =
      facts([](NavigationFacts& f) { f.error_page_committed = true; });
  const struct {
    const char* name;
    NavigationFacts facts;
    WebErrorStatus status;
    LoadFailure failure;
  } table[] = {
      {"unreachable, the error page shown", error_page, kWebErrorCannotConnect,
       LoadFailure::network},
      {"aborted with nothing shown in its place (a stop, the runtime's own retry)",
       {},
       kWebErrorConnectionAborted,
       LoadFailure::cancelled},
      {"a download", facts([](NavigationFacts& f) { f.handed_off = true; }),
       kWebErrorConnectionAborted, LoadFailure::handed_off},
      {"an external scheme, even with an error page",
       facts([](NavigationFacts& f) { f.handed_off = f.error_page_committed = true; }),
       kWebErrorConnectionAborted, LoadFailure::handed_off},
      {"replaced by a newer navigation",
       facts([](NavigationFacts& f) { f.replaced = f.error_page_committed = true; }),
       kWebErrorConnectionAborted, LoadFailure::cancelled},
      {"the server's own error page", facts([](NavigationFacts& f) { f.page_committed = true; }),
       kWebErrorUnknown, LoadFailure::http_error},
      {"a refused certificate", error_page, kWebErrorCertificateExpired, LoadFailure::certificate},
      {"cancelled", {}, kWebErrorOperationCanceled, LoadFailure::cancelled},
      {"anything else", error_page, kWebErrorRedirectFailed, LoadFailure::other},
  };
  for (const auto& row : table) {
    EXPECT_EQ(classify_failure(row.facts, row.status), row.failure) << row.name;
  }
}

TEST(NetworkWatch, OnlyAReturnFromNoNetworkCounts) {
  const auto internet = NLM_CONNECTIVITY_IPV4_INTERNET;
  const auto local = NLM_CONNECTIVITY_IPV6_LOCALNETWORK;
  const auto none = NLM_CONNECTIVITY_DISCONNECTED;
  const auto no_traffic = static_cast<NLM_CONNECTIVITY>(NLM_CONNECTIVITY_IPV4_NOTRAFFIC |
                                                        NLM_CONNECTIVITY_IPV6_NOTRAFFIC);
  ConnectivityChanges changes(true);
  EXPECT_FALSE(changes.came_back(internet));  // still connected
  EXPECT_FALSE(changes.came_back(none));
  EXPECT_FALSE(changes.came_back(no_traffic));  // an adapter up, no network behind it
  EXPECT_TRUE(changes.came_back(local));
  EXPECT_FALSE(changes.came_back(internet));  // more of it is not a return
  EXPECT_FALSE(changes.came_back(none));
  EXPECT_TRUE(changes.came_back(internet));

  ConnectivityChanges offline_at_start(false);
  EXPECT_TRUE(offline_at_start.came_back(NLM_CONNECTIVITY_IPV4_SUBNET));
}

}  // namespace
}  // namespace shell::webview2

namespace shell::webview2 {
namespace {

// The system's manager takes the listener and lets it go again.
TEST(NetworkWatch, ListensToTheSystemsManager) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    auto watch = NetworkWatch::start([] {});
    EXPECT_TRUE(watch.has_value()) << (watch ? "" : watch.error());
  }
  CoUninitialize();
}

}  // namespace
}  // namespace shell::webview2
