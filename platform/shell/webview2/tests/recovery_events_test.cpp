// What the recovery makes of the runtime's and the system's events: a failed navigation's
// web error status, and the network list manager's connectivity reports.

#include <gtest/gtest.h>
#include <objbase.h>

#include "network_watch.h"
#include "web_error.h"

namespace webview2 {
namespace {

TEST(WebError, EachStatusHasItsKindOfFailure) {
  using shell::LoadFailure;
  const struct {
    WebErrorStatus status;
    LoadFailure failure;
  } table[] = {
      {kWebErrorServerUnreachable, LoadFailure::network},
      {kWebErrorTimeout, LoadFailure::network},
      {kWebErrorHttpInvalidServerResponse, LoadFailure::network},
      {kWebErrorConnectionAborted, LoadFailure::network},
      {kWebErrorConnectionReset, LoadFailure::network},
      {kWebErrorDisconnected, LoadFailure::network},
      {kWebErrorCannotConnect, LoadFailure::network},
      {kWebErrorHostNameNotResolved, LoadFailure::network},
      {kWebErrorCertificateCommonNameIsIncorrect, LoadFailure::certificate},
      {kWebErrorCertificateExpired, LoadFailure::certificate},
      {kWebErrorClientCertificateContainsErrors, LoadFailure::certificate},
      {kWebErrorCertificateRevoked, LoadFailure::certificate},
      {kWebErrorCertificateIsInvalid, LoadFailure::certificate},
      {kWebErrorOperationCanceled, LoadFailure::cancelled},
      {kWebErrorUnknown, LoadFailure::other},
      {kWebErrorRedirectFailed, LoadFailure::other},
      {kWebErrorUnexpectedError, LoadFailure::other},
      {kWebErrorValidAuthenticationCredentialsRequired, LoadFailure::other},
      {kWebErrorValidProxyAuthenticationRequired, LoadFailure::other},
      // A status newer than this program knows is not taken for a network failure.
      {static_cast<WebErrorStatus>(40), LoadFailure::other},
  };
  for (const auto& row : table) {
    EXPECT_EQ(classify_web_error(row.status), row.failure) << describe_web_error(row.status);
  }
  EXPECT_EQ(describe_web_error(kWebErrorCannotConnect), "cannot connect (status 12)");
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
}  // namespace webview2

namespace webview2 {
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
}  // namespace webview2
