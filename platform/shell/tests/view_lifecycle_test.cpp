// The view's life against a fake engine: what each engine event makes the lifecycle ask of
// the engine, tell the page-load hook and answer the page. Both backends only translate
// their engine's events into these calls, so what is proven here holds for both.

#include "shell/backend/view_lifecycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {
namespace {

constexpr const char* kStart = "https://app.example/app/";
constexpr const char* kApp = "https://app.example/app/caisse";
constexpr const char* kOther = "https://autre.example/";
const LocalOrigin kLocal{"hublot", "localhost"};

// Records what the lifecycle asks, as short lines. Tokens are shown as "token" (or "none"),
// and kept, so that the test can sign messages as the document would.
class FakeEngine final : public ViewEngine {
 public:
  void navigate(const std::string& address) override { calls.push_back("navigate " + address); }
  void reload() override { calls.push_back("reload"); }
  base::Result<std::string, std::string> current_address() const override {
    if (address.empty()) return base::Err{std::string("no address")};
    return address;
  }
  void hand_over(std::string_view token) override {
    calls.push_back(token.empty() ? "hand over none" : "hand over token");
    if (!token.empty()) tokens.emplace_back(token);
  }
  void start_timer(std::chrono::milliseconds delay) override {
    calls.push_back("timer " + std::to_string(delay.count()));
  }
  void stop_timer() override { calls.push_back("stop timer"); }
  void post_task() override { calls.push_back("post task"); }
  void rebuild_host() override { calls.push_back("rebuild host"); }

  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::vector<std::string> tokens;  // every token handed over, in order
  std::string address;              // what the view shows now
};

class FakeView final : public WebView {
 public:
  explicit FakeView(FakeEngine& engine) : engine_(engine) {}
  std::string_view label() const override { return "main"; }
  base::Result<std::string, std::string> current_url() const override {
    return engine_.current_address();
  }
  base::Result<void, std::string> evaluate_script(std::string_view) override { return {}; }

 private:
  FakeEngine& engine_;
};

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(FakeView& view) : view_(view) {}
  std::string_view label() const override { return "main"; }
  WebView& web_view() override { return view_; }

 private:
  FakeView& view_;
};

struct Seen {
  std::vector<std::string> loads;     // "started X", "finished X"
  std::vector<std::string> commands;  // with their "bytes" count when they have some
  std::vector<std::string> reports;
};
Seen* g_seen = nullptr;

void on_page_load(WebView&, const PageLoadEvent& event) {
  g_seen->loads.push_back((event.kind == PageLoadKind::started ? "started " : "finished ") +
                          event.url.href());
}

bool on_invoke(Invocation& invocation) {
  std::string seen(invocation.command());
  if (auto bytes = invocation.arguments().bytes(invocation.command(), "bytes")) {
    seen += " " + std::to_string(bytes->size());
  }
  g_seen->commands.push_back(seen);
  invocation.resolve(JsonText::boolean(true));
  return true;
}

PermissionLayer permissions() {
  auto layer = PermissionLayer::resolve(
      std::vector<PermissionManifest>{{"", {{"allow-print", {"print"}, {}}}, {}}},
      std::vector<Capability>{
          {"app", {"main"}, {}, false, {"https://app.example/app/*"}, {"allow-print"}}});
  EXPECT_TRUE(layer.has_value());
  return std::move(*layer);
}

class ViewLifecycleTest : public ::testing::Test {
 protected:
  ViewLifecycleTest() { g_seen = &seen_; }
  ~ViewLifecycleTest() override { g_seen = nullptr; }

  // The view's host is in place and its start address loaded.
  void start() {
    life_.host_ready();
    life_.run_task();
    engine_.take();
  }
  // A page commits and finishes loading at `address`; returns its token ("" for none).
  std::string show(const std::string& address) {
    engine_.address = address;
    const std::size_t before = engine_.tokens.size();
    life_.committed(address);
    life_.finished(address);
    engine_.take();
    return engine_.tokens.size() > before ? engine_.tokens.back() : "";
  }

  // A request as the page object frames it, signed by `token` at `from`.
  std::optional<std::string> send(const std::string& token, const std::string& from,
                                  const std::string& header_extra = "",
                                  const std::string& args = "{}") {
    const std::string text = "#{\"id\":1,\"command\":\"print\",\"document\":\"" + token +
                             "\",\"args\":" + std::to_string(args.size()) + ",\"packed\":[]" +
                             header_extra + "}\n" + args;
    auto held = std::make_shared<const std::string>(text);
    return life_.receive(FrameText::utf8(*held, held), from);
  }
  static bool ok(const std::optional<std::string>& reply) {
    return reply && reply->find("\"ok\":true") != std::string::npos;
  }

  Seen seen_;
  FakeEngine engine_;
  FakeView view_{engine_};
  FakeWindow window_{view_};
  InvocationRouter router_{permissions(), on_invoke, kLocal};
  LocalSite site_{kLocal, {}, "Caisse"};
  ViewServices services_{on_page_load, &router_, &site_, false,
                         [this](const std::string& line) { seen_.reports.push_back(line); }};
  ViewLifecycle life_{engine_, window_, view_, services_, kStart};
};

TEST_F(ViewLifecycleTest, NavigationsWaitForALaterTurnAndTheFirstHostOpensTheStartAddress) {
  life_.host_ready();
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{"post task"}));
  life_.run_task();
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{std::string("navigate ") + kStart}));
  life_.run_task();
  EXPECT_TRUE(engine_.take().empty()) << "each navigation once";
}

// Which documents get a token: each engine event below is what a backend reports for it.
TEST_F(ViewLifecycleTest, TokensGoOnlyToPagesFromTheNetworkNeverToErrorOrShellPages) {
  start();
  struct Case {
    const char* name;
    std::function<void(ViewLifecycle&)> events;
    std::vector<std::string> calls;
    // The backend says its engine reports at each commit whether it is its error page.
    bool engine_reports_error_pages = false;
  };
  ViewServices reporting_services = services_;
  reporting_services.engine_reports_error_pages = true;
  ViewLifecycle reporting_life{engine_, window_, view_, reporting_services, kStart};
  reporting_life.host_ready();
  reporting_life.run_task();
  engine_.take();
  const std::vector<Case> cases{
      {"a page from the network",
       [](ViewLifecycle& life) { life.committed(kApp); },
       {"hand over token"}},
      {"the engine's error page, as WebView2 says it (before the failure)",
       [](ViewLifecycle& life) { life.committed(kApp, {.engine_error_page = true}); },
       {"hand over none"}},
      {"the engine's error page, as WebKitGTK shows it (after the failure)",
       [](ViewLifecycle& life) {
         life.failed(kApp, LoadFailure::other, "refused");
         life.committed(kApp);
       },
       {"hand over none"}},
      {"an engine that says which commits are its error pages: after a failure whose error "
       "page never came, or came first, the next page at the address is the page",
       [](ViewLifecycle& life) {
         life.failed(kApp, LoadFailure::certificate, "certificate invalid");
         life.committed(kApp);
         life.committed(kApp, {.engine_error_page = true});
         life.failed(kApp, LoadFailure::other, "refused");
         life.committed(kApp);
       },
       {"hand over token", "hand over none", "hand over token"},
       true},
      {"a page at the failed address after a cancelled load is the page, not an error",
       [](ViewLifecycle& life) {
         life.failed(kApp, LoadFailure::cancelled, "replaced");
         life.committed(kApp);
       },
       {"hand over token"}},
      {"about:blank",
       [](ViewLifecycle& life) { life.committed("about:blank"); },
       {"hand over none"}},
      {"the shell's recovery page",
       [](ViewLifecycle& life) {
         life.committed("hublot://localhost/.hublot/recovery.html?raison=reseau");
       },
       {"hand over none"}},
      {"a program page, with no grant for local pages",
       [](ViewLifecycle& life) { life.committed("hublot://localhost/index.html"); },
       {"hand over none"}},
      {"a page reached past a refused certificate",
       [](ViewLifecycle& life) { life.committed(kApp, {.certificate_error = true}); },
       {"hand over none"}},
      {"the same page back from history, reached past a refused certificate",
       [](ViewLifecycle& life) {
         life.committed(kApp, {.from_history = true, .certificate_error = true});
       },
       {"hand over none"}},
      {"the engine's refusal page, the page reached by going past it, and that page reloaded",
       [](ViewLifecycle& life) {
         life.committed(kApp, {.engine_error_page = true});
         life.failed(kApp, LoadFailure::certificate, "certificate invalid");
         life.committed(kApp, {.certificate_error = true});
         life.committed(kApp, {.certificate_error = true});
       },
       {"hand over none", "hand over none", "hand over none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.take();
    c.events(c.engine_reports_error_pages ? reporting_life : life_);
    EXPECT_EQ(engine_.take(), c.calls);
  }
}

TEST_F(ViewLifecycleTest, TheHookHearsStartedAtCommitAndFinishedWithTheFailedAddress) {
  start();
  show(kApp);
  life_.failed(kOther, LoadFailure::other, "refused");
  life_.committed(kOther);
  life_.finished(std::nullopt);  // WebKitGTK gives no address after a failure
  life_.committed("not an address");
  EXPECT_EQ(seen_.loads, (std::vector<std::string>{
                             std::string("started ") + kApp, std::string("finished ") + kApp,
                             std::string("started ") + kOther, std::string("finished ") + kOther}))
      << "an address the parser refuses is not reported";
}

TEST_F(ViewLifecycleTest, OnlyTheCurrentDocumentIsHeardAndAFailureThatLeavesItDoesNotSilenceIt) {
  start();
  const std::string first = show(kApp);
  EXPECT_TRUE(ok(send(first, kApp)));
  for (const LoadFailure failure : {LoadFailure::cancelled, LoadFailure::network}) {
    life_.failed(kApp + std::string("/suite"), failure, "x");
    EXPECT_TRUE(ok(send(first, kApp))) << "no new document committed";
  }
  const std::string second = show(kApp + std::string("/suite"));
  EXPECT_FALSE(ok(send(first, kApp))) << "a document that is gone";
  EXPECT_TRUE(ok(send(second, kApp)));
  EXPECT_FALSE(ok(send(second, kOther))) << "a sender the permission layer refuses";
  life_.content_lost();
  EXPECT_FALSE(ok(send(second, kApp))) << "the process that held it is gone";
  EXPECT_EQ(seen_.commands, (std::vector<std::string>{"print", "print", "print", "print"}));
}

TEST_F(ViewLifecycleTest, ADocumentBackFromHistoryKeepsItsTokenAndPrints) {
  start();
  const std::string app = show(kApp);
  show(kOther);
  engine_.address = kApp;
  life_.restored(kApp);
  life_.finished(kApp);
  EXPECT_EQ(engine_.take(), std::vector<std::string>{}) << "no new token for it";
  EXPECT_TRUE(ok(send(app, kApp)));
  EXPECT_EQ(seen_.loads.back(), std::string("finished ") + kApp);

  // One the view does not remember is handed a new token, as at a commit.
  life_.restored(kApp + std::string("/jamais"));
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{"hand over token"}));
}

// WebKitGTK commits a document back from history anew: it gets its first token back, handed
// over again, so that a page printing at once on its return is heard.
TEST_F(ViewLifecycleTest, ACommitBackFromHistoryHandsTheFirstTokenOverAgain) {
  start();
  const std::string app = show(kApp);
  show(kOther);
  engine_.address = kApp;
  life_.committed(kApp, {.from_history = true});
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{"hand over token"}));
  EXPECT_EQ(engine_.tokens.back(), app);
  EXPECT_TRUE(ok(send(app, kApp)));
  // Forward again: the other page's token, and a history commit to an address the view
  // never left is a new document.
  engine_.address = kOther;
  life_.committed(kOther, {.from_history = true});
  EXPECT_NE(engine_.tokens.back(), app);
  life_.committed(kApp + std::string("/nouveau"), {.from_history = true});
  EXPECT_EQ(engine_.take().back(), "hand over token");
  EXPECT_FALSE(ok(send(app, kApp)));
}

// What the backend is told to leave on screen after each kind of failure: WebKitGTK keeps its
// error page from replacing the page unless it is the engine's page that is wanted.
TEST_F(ViewLifecycleTest, EachKindOfFailureTellsTheBackendWhatToShow) {
  start();
  show(kApp);
  const std::pair<LoadFailure, FailureScreen> cases[] = {
      {LoadFailure::cancelled, FailureScreen::unchanged},
      {LoadFailure::handed_off, FailureScreen::unchanged},
      {LoadFailure::http_error, FailureScreen::unchanged},
      {LoadFailure::certificate, FailureScreen::engine_page},
      {LoadFailure::other, FailureScreen::engine_page},
      {LoadFailure::network, FailureScreen::recovery_page},
  };
  for (const auto& [failure, screen] : cases) {
    SCOPED_TRACE(static_cast<int>(failure));
    EXPECT_EQ(life_.failed(kApp, failure, "x"), screen);
  }
}

TEST_F(ViewLifecycleTest, ANetworkFailureShowsTheRecoveryPageOnALaterTurn) {
  start();
  show(kApp);
  EXPECT_EQ(life_.failed(kApp, LoadFailure::network, "refused"), FailureScreen::recovery_page);
  const auto calls = engine_.take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "timer 2000");
  EXPECT_EQ(calls[1], "post task");
  life_.run_task();
  const auto navigated = engine_.take();
  ASSERT_EQ(navigated.size(), 1u);
  EXPECT_EQ(
      navigated[0].rfind("navigate hublot://localhost/.hublot/recovery.html?raison=reseau", 0), 0u)
      << navigated[0];
  life_.timer_fired();
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{"stop timer", "post task"}));
  life_.run_task();
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{std::string("navigate ") + kApp}));
  EXPECT_EQ(seen_.reports.front(), std::string(kApp) + " cannot be reached (refused)");
}

TEST_F(ViewLifecycleTest, ALostHostIsMadeAgainAndOpensWhatItShowed) {
  start();
  const std::string token = show(kApp);
  life_.host_lost();
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{"post task"}));
  EXPECT_EQ(life_.state(), ViewState{view_state::HostLost{.rebuild_asked = true}});
  EXPECT_FALSE(ok(send(token, kApp))) << "its documents are gone with it";
  life_.run_task();
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{"rebuild host"}));
  EXPECT_EQ(life_.state(), ViewState{view_state::HostLost{.rebuild_asked = false}});
  life_.run_task();
  EXPECT_TRUE(engine_.take().empty()) << "one new host for one loss";
  life_.host_ready();
  life_.run_task();
  EXPECT_EQ(engine_.take(),
            (std::vector<std::string>{"post task", std::string("navigate ") + kApp}));
  EXPECT_EQ(life_.state(), ViewState{view_state::Hosted{}});
  EXPECT_EQ(seen_.reports, std::vector<std::string>{"the web view's host ended; making a new one"});
}

// Before its first host the view has shown nothing, so it has nothing to lose: the first
// host that comes still opens the start address.
TEST_F(ViewLifecycleTest, AHostLostBeforeTheFirstCameChangesNothing) {
  EXPECT_EQ(life_.state(), ViewState{view_state::AwaitingHost{}});
  life_.host_lost();
  EXPECT_TRUE(engine_.take().empty());
  EXPECT_EQ(life_.state(), ViewState{view_state::AwaitingHost{}});
  life_.host_ready();
  life_.run_task();
  EXPECT_EQ(engine_.take(),
            (std::vector<std::string>{"post task", std::string("navigate ") + kStart}));
}

// A hung page reported at the runtime's cadence (every 15 s) is reloaded once 30 s of
// reports have come in a row; a message from the page or a new document ends the stretch,
// and a finished navigation does not (a hung page's navigation may still complete).
TEST_F(ViewLifecycleTest, AHungPageIsReloadedAfterThirtySecondsOfReportsWhateverTheirCadence) {
  start();
  const std::string token = show(kApp);
  engine_.address = kApp;
  life_.content_unresponsive();
  EXPECT_EQ(seen_.reports,
            std::vector<std::string>{"web content is not answering; waiting up to 30 s"});
  // The watch reads the clock: the reports come 15 s apart only in what they stand for, so
  // the stretch is proven on HangWatch itself; here, what ends it and what it leads to.
  life_.finished(kApp);
  life_.content_unresponsive();
  EXPECT_EQ(seen_.reports.size(), 1u) << "a finished navigation is no answer from the page";
  EXPECT_TRUE(ok(send(token, kApp)));
  life_.content_unresponsive();
  EXPECT_EQ(seen_.reports.size(), 2u) << "a message from the page ends the stretch";
  show(kApp);
  engine_.address = kApp;
  life_.content_unresponsive();
  EXPECT_EQ(seen_.reports.size(), 3u) << "so does a new document";
}

TEST_F(ViewLifecycleTest, PiecesBelongToTheirDocumentAndCompleteOnlyItsCall) {
  start();
  const std::string token = show(kApp);
  const auto piece = [&](const std::string& signer, int index, const std::string& text) {
    const std::string frame = "#{\"id\":" + std::to_string(10 + index) +
                              ",\"piece\":1,\"index\":" + std::to_string(index) +
                              ",\"command\":\"print\",\"document\":\"" + signer + "\"}\n" + text;
    auto held = std::make_shared<const std::string>(frame);
    return life_.receive(FrameText::utf8(*held, held), std::string(kApp));
  };
  const std::string args = "{\"bytes\":[]}";
  const std::string final_header = ",\"pieces\":1";
  const auto request = [&](const std::string& signer) {
    const std::string frame = "#{\"id\":3,\"command\":\"print\",\"document\":\"" + signer +
                              "\",\"args\":" + std::to_string(args.size()) +
                              ",\"packed\":[\"bytes\",6,8]" + final_header + "}\n" + args;
    auto held = std::make_shared<const std::string>(frame);
    return life_.receive(FrameText::utf8(*held, held), std::string(kApp));
  };
  // Tokens are random: a changed one must differ whatever its first character was.
  const auto altered = [&](char to) {
    std::string other = token;
    other[0] = other[0] == to ? static_cast<char>(to + 1) : to;
    return other;
  };
  // A refused piece drops its call: the call's next piece still being taken shows that a
  // refused stranger reached nothing of it.
  EXPECT_TRUE(ok(piece(token, 0, "AAEC")));
  EXPECT_FALSE(ok(piece(altered('f'), 1, "AwQF"))) << "a forged token";
  EXPECT_TRUE(ok(piece(token, 1, "AwQF"))) << "a refused stranger takes nothing of the call";
  EXPECT_FALSE(ok(request(altered('0')))) << "a gone document's final message";
  EXPECT_TRUE(ok(request(token))) << "and it takes nothing either";
  EXPECT_EQ(seen_.commands, std::vector<std::string>{"print 6"});
  EXPECT_FALSE(ok(request(token))) << "the call is over once its final message came";
  EXPECT_EQ(seen_.commands, std::vector<std::string>{"print 6"});

  EXPECT_TRUE(ok(piece(token, 0, "AAEC")));
  const std::string next = show(kApp);
  ASSERT_FALSE(next.empty());
  EXPECT_FALSE(ok(piece(next, 1, "AwQF"))) << "a new document drops the half-sent calls";
  EXPECT_FALSE(ok(request(next)));
  EXPECT_EQ(seen_.commands, std::vector<std::string>{"print 6"});
}

TEST_F(ViewLifecycleTest, EveryNumberedMessageIsAnsweredAndNothingIsHeardOnceClosed) {
  start();
  const std::string token = show(kApp);
  const auto bad = send(token, kApp, "", "{\"text\":");
  ASSERT_TRUE(bad.has_value());
  EXPECT_NE(bad->find("\"ok\":false"), std::string::npos) << *bad;
  EXPECT_NE(bad->find("\"document\":\"" + token + "\""), std::string::npos) << *bad;
  auto held = std::make_shared<const std::string>("#{\"id\":9,\"document\":\"d\"}\n");
  const auto unreadable = life_.receive(FrameText::utf8(*held, held), std::string(kApp));
  ASSERT_TRUE(unreadable.has_value()) << "its number can be read";
  EXPECT_NE(unreadable->find("\"id\":9"), std::string::npos);
  auto unnumbered = std::make_shared<const std::string>("garbage");
  EXPECT_FALSE(life_.receive(FrameText::utf8(*unnumbered, unnumbered), std::string(kApp)));

  life_.closed();
  EXPECT_EQ(life_.state(), ViewState{view_state::Closed{}});
  EXPECT_FALSE(send(token, kApp).has_value());
  life_.failed(kApp, LoadFailure::network, "x");
  life_.host_ready();
  life_.run_task();
  EXPECT_EQ(engine_.take(), (std::vector<std::string>{"stop timer"}));
}

}  // namespace
}  // namespace shell
