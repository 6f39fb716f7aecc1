#include "shell/backend/invocation_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend/chunked_uploads.h"

namespace shell {
namespace {

class FakeWebView final : public WebView {
 public:
  FakeWebView(std::string label, base::Result<std::string, std::string> address)
      : label_(std::move(label)), address_(std::move(address)) {}
  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override { return address_; }
  base::Result<void, std::string> evaluate_script(std::string_view) override { return {}; }

 private:
  std::string label_;
  base::Result<std::string, std::string> address_;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(std::string label, FakeWebView& view) : label_(std::move(label)), view_(view) {}
  std::string_view label() const override { return label_; }
  WebView& web_view() override { return view_; }

 private:
  std::string label_;
  FakeWebView& view_;
};

// What the handler saw; a plain function pointer cannot carry it otherwise.
struct HandlerLog {
  std::vector<std::string> commands;
  std::vector<std::string> texts;
};
HandlerLog* g_log = nullptr;

// "echo" resolves with its "text" argument; "fail" rejects; "silent" forgets to reply;
// "twice" answers twice; anything else is unknown.
bool test_handler(Invocation& invocation) {
  const std::string command(invocation.command());
  g_log->commands.push_back(command);
  if (command == "echo") {
    auto text = invocation.arguments().string(command, "text");
    if (!text) {
      invocation.reject(text.error());
      return true;
    }
    g_log->texts.push_back(*text);
    invocation.resolve(JsonText::string(*text));
    return true;
  }
  if (command == "fail") {
    invocation.reject("Échec « x »");
    return true;
  }
  if (command == "silent") return true;
  if (command == "twice") {
    invocation.resolve(JsonText::boolean(true));
    invocation.reject("late");
    return true;
  }
  return false;
}

PermissionLayer permissions() {
  std::vector<PermissionManifest> manifests{{"",
                                             {
                                                 {"allow-echo", {"echo"}, {}},
                                                 {"allow-fail", {"fail"}, {}},
                                                 {"allow-silent", {"silent"}, {}},
                                                 {"allow-twice", {"twice"}, {}},
                                                 {"allow-ghost", {"ghost"}, {}},
                                                 {"allow-secret", {"secret"}, {}},
                                             },
                                             {}}};
  std::vector<Capability> grants{
      {"test",
       {"main"},
       {},
       false,
       {"https://app.example/app/*"},
       {"allow-echo", "allow-fail", "allow-silent", "allow-twice", "allow-ghost"}}};
  auto layer = PermissionLayer::resolve(manifests, grants);
  EXPECT_TRUE(layer.has_value());
  return std::move(*layer);
}

const LocalOrigin kLocal{"hublot", "localhost"};

class InvocationRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    auto token = committed_.commit(kTrusted, true);
    ASSERT_TRUE(token.has_value());
    token_ = *token;
  }
  void TearDown() override { g_log = nullptr; }

  // The current document sends, from the address the web view shows.
  Reply route(std::string command, std::string arguments,
              base::Result<std::string, std::string> address = std::string(kTrusted),
              std::string label = "main") {
    const std::string sender_address = address ? *address : std::string(kTrusted);
    FakeWebView view(label, std::move(address));
    FakeWindow window(label, view);
    return router_.route(sender(sender_address), committed_, std::move(command),
                         std::move(arguments), window, view);
  }
  Reply route(std::string command, const ArgumentsReader& reader, FakeWindow& window,
              FakeWebView& view) {
    const auto address = view.current_url();
    return router_.route(sender(address ? *address : std::string(kTrusted)), committed_,
                         std::move(command), reader, window, view);
  }
  Sender sender(std::string_view address) const { return Sender{token_, address}; }

  static constexpr const char* kTrusted = "https://app.example/app/page?q=1#top";
  HandlerLog log_;
  CommittedDocument committed_;
  std::string token_;
  InvocationRouter router_{permissions(), test_handler, kLocal};
};

TEST_F(InvocationRouterTest, AdmittedCommandsReachTheHandlerAndTheirReplyPassesThrough) {
  const Reply echoed = route("echo", R"({"text":"a \"b\" é"})");
  EXPECT_TRUE(echoed.ok);
  EXPECT_EQ(echoed.json.text(), R"("a \"b\" é")");

  const Reply failed = route("fail", "{}");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json.text(), R"("Échec « x »")");

  const Reply twice = route("twice", "{}");
  EXPECT_TRUE(twice.ok) << "the first answer wins";
  EXPECT_EQ(twice.json.text(), "true");
  EXPECT_EQ(log_.commands, (std::vector<std::string>{"echo", "fail", "twice"}));
}

// Each refusal made before the handler: the page gets a plain string and the handler
// never runs.
TEST_F(InvocationRouterTest, RefusalsBeforeTheHandlerNeverReachIt) {
  struct Case {
    const char* name;
    std::string command;
    std::string arguments;
    base::Result<std::string, std::string> address;
    std::string label;
    std::string expected_prefix;
  };
  const std::vector<Case> cases{
      {"not granted", "secret", "{}", std::string(kTrusted), "main", ""},
      {"no manifest entry", "list_everything", "{}", std::string(kTrusted), "main", ""},
      {"other window", "echo", R"({"text":"x"})", std::string(kTrusted), "second", ""},
      {"other address", "echo", R"({"text":"x"})", std::string("https://app.example/admin/"),
       "main", ""},
      {"plain http", "echo", R"({"text":"x"})", std::string("http://app.example/app/"), "main", ""},
      {"local page", "echo", R"({"text":"x"})", std::string("hublot://localhost/index.html"),
       "main", ""},
      {"malformed arguments", "echo", R"({"text":)", std::string(kTrusted), "main", ""},
      {"no address", "echo", R"({"text":"x"})",
       base::Err{std::string("the web view has no address yet")}, "main",
       "\"The page address is unavailable: the web view has no address yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = route(c.command, c.arguments, c.address, c.label);
    EXPECT_FALSE(reply.ok);
    ASSERT_GE(reply.json.text().size(), 3u);
    EXPECT_EQ(reply.json.text().front(), '"');
    EXPECT_EQ(reply.json.text().back(), '"');
    EXPECT_EQ(reply.json.text().rfind(c.expected_prefix, 0), 0u) << reply.json.text();
  }
  EXPECT_TRUE(log_.commands.empty());
}

// Taking the arguments out of the engine costs in proportion to their size: an invocation
// the permission layer refuses must not have them read at all.
TEST_F(InvocationRouterTest, ArgumentsAreReadOnlyOnceAdmitted) {
  struct Case {
    const char* name;
    std::string command;
    std::string address;
    std::string label;
    int reads;
  };
  const std::vector<Case> cases{
      {"admitted", "echo", kTrusted, "main", 1},
      {"not granted", "secret", kTrusted, "main", 0},
      {"other window", "echo", kTrusted, "second", 0},
      {"other address", "echo", "https://app.example/admin/", "main", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    const ArgumentsReader reader = [&reads]() -> base::Result<InvokeArguments, std::string> {
      ++reads;
      return InvokeArguments::from_json(R"({"text":"x"})");
    };
    FakeWebView view(c.label, c.address);
    FakeWindow window(c.label, view);
    const Reply reply = route(c.command, reader, window, view);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(reply.ok, c.reads == 1) << reply.json.text();
  }
}

TEST_F(InvocationRouterTest, ArgumentsThatCannotBeReadAreRefusedWithTheirText) {
  FakeWebView view("main", std::string(kTrusted));
  FakeWindow window("main", view);
  const ArgumentsReader broken = []() -> base::Result<InvokeArguments, std::string> {
    return base::Err{std::string("malformed invocation arguments: packed \"x\"")};
  };
  const Reply reply = route("echo", broken, window, view);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json.text(), R"("malformed invocation arguments: packed \"x\"")");

  const ArgumentsReader packed = []() {
    return InvokeArguments::from_json(R"({"text":[]})", {{"text", 2, "AQI=", nullptr}});
  };
  const Reply wrong_type = route("echo", packed, window, view);
  EXPECT_FALSE(wrong_type.ok);
  EXPECT_NE(wrong_type.json.text().find("found an array"), std::string::npos)
      << wrong_type.json.text();
  EXPECT_EQ(log_.commands, (std::vector<std::string>{"echo"})) << "only the readable one ran";
}

TEST_F(InvocationRouterTest, CommandsTheHandlerDoesNotAnswerAreRejectedByTheShell) {
  const Reply unknown = route("ghost", "{}");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.json.text(), R"("Command ghost not found")");

  const Reply silent = route("silent", "{}");
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.json.text(), R"("Command silent returned without a reply")");
}

// A web view that merely claims a window (another window's view, a frame's) must not act in
// that window's name, even with the same label: the handler never runs.
TEST_F(InvocationRouterTest, AWebViewThatIsNotTheWindowsOwnIsRefusedBeforeTheHandler) {
  FakeWebView own("main", std::string(kTrusted));
  FakeWebView stray("main", std::string(kTrusted));
  FakeWindow window("main", own);
  const Reply reply =
      router_.route(sender(kTrusted), committed_, "echo", R"({"text":"x"})", window, stray);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(
      reply.json.text(),
      R"("the web view that sent the invocation is not the web view of its window \"main\"")");
  EXPECT_TRUE(log_.commands.empty());
}

TEST_F(InvocationRouterTest, NoHandlerMeansEveryCommandIsUnknown) {
  InvocationRouter bare(permissions(), nullptr, kLocal);
  FakeWebView view("main", std::string(kTrusted));
  FakeWindow window("main", view);
  const Reply reply = bare.route(sender(kTrusted), committed_, "echo", "{}", window, view);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json.text(), R"("Command echo not found")");
}

// While a navigation commits, the web view already names the next document and the one it
// replaces may still be sending: the sending document is judged by its own token and
// address, beside the address the view shows. Each refused case reaches no handler.
TEST_F(InvocationRouterTest, TheSendingDocumentMustBeTheCommittedOneAtAnAdmittedAddress) {
  const std::string earlier = token_;
  CommittedDocument next;
  auto later = next.commit(kTrusted, true);
  ASSERT_TRUE(later.has_value());
  CommittedDocument never;  // no document has committed
  CommittedDocument closed;
  auto closed_token = closed.commit(kTrusted, true);
  ASSERT_TRUE(closed_token.has_value());
  closed.revoke();

  const std::string other = "https://autre.example/attaque";
  const std::string refusal_other =
      R"j("command \"echo\" is not allowed for window \"main\" at this address (https://autre.example)")j";
  const std::string refusal_trusted =
      R"j("command \"echo\" is not allowed for window \"main\" at this address (https://app.example)")j";
  struct Case {
    const char* name;
    const CommittedDocument* committed;
    std::string token;
    std::string sender_address;
    std::string view_address;
    bool admitted;
    std::string refusal;  // the reply's JSON when it matters, else ""
  };
  const std::vector<Case> cases{
      {"the committed document at an admitted address", &committed_, earlier, kTrusted, kTrusted,
       true, ""},
      {"the same document after a same-document address change", &committed_, earlier,
       "https://app.example/app/caisse?t=2#n", "https://app.example/app/caisse?t=2#n", true, ""},
      {"another site while the view names the application (the navigation race)", &committed_,
       earlier, other, kTrusted, false, refusal_other},
      {"plain http of the trusted host while the view names the application", &committed_, earlier,
       "http://app.example/app/", kTrusted, false, ""},
      {"the application while the view already names another site", &committed_, earlier, kTrusted,
       other, false, ""},
      {"a document that has been replaced, at the application's address", &next, earlier, kTrusted,
       kTrusted, false, refusal_trusted},
      {"a document that has been replaced, at another site", &next, earlier, other, kTrusted, false,
       refusal_other},
      {"no token", &committed_, "", kTrusted, kTrusted, false, refusal_trusted},
      {"a token of the right shape that was never handed out", &committed_,
       std::string(earlier.size(), '0'), kTrusted, kTrusted, false, refusal_trusted},
      {"no document has committed", &never, "", kTrusted, kTrusted, false, refusal_trusted},
      {"the view has closed", &closed, *closed_token, kTrusted, kTrusted, false, refusal_trusted},
      {"a sender address that does not parse", &committed_, earlier, "not an address", kTrusted,
       false, R"("The sending page's address cannot be parsed")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.commands.clear();
    FakeWebView view("main", c.view_address);
    FakeWindow window("main", view);
    const Reply reply = router_.route(Sender{c.token, c.sender_address}, *c.committed, "echo",
                                      R"({"text":"x"})", window, view);
    if (c.admitted) {
      EXPECT_TRUE(reply.ok) << reply.json.text();
      EXPECT_EQ(log_.commands, (std::vector<std::string>{"echo"}));
      continue;
    }
    EXPECT_FALSE(reply.ok);
    if (!c.refusal.empty()) {
      EXPECT_EQ(reply.json.text(), c.refusal);
    }
    EXPECT_TRUE(log_.commands.empty()) << "the handler ran";
  }
  // Checking a piece of a call before it is kept uses the same rule.
  FakeWebView view("main", std::string(kTrusted));
  FakeWindow window("main", view);
  EXPECT_TRUE(router_.admit(sender(kTrusted), committed_, "echo", window, view).has_value());
  EXPECT_FALSE(router_.admit(sender(kTrusted), next, "echo", window, view).has_value());
  EXPECT_FALSE(router_.admit(sender(other), committed_, "echo", window, view).has_value());
}

TEST(CommittedDocument, EachCommitHandsOutAFreshTokenAndRetiresThePreviousOne) {
  CommittedDocument document;
  EXPECT_FALSE(document.admits("")) << "nothing has committed";
  std::vector<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto token = document.commit("https://app.example/app/", true);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->size(), 32u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    EXPECT_TRUE(document.admits(*token));
    for (const std::string& old : seen) EXPECT_FALSE(document.admits(old));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), *token), 0) << "a token came twice";
    seen.push_back(*token);
  }
  std::string altered = seen.back();
  altered.back() = altered.back() == '0' ? '1' : '0';
  EXPECT_FALSE(document.admits(altered));
  EXPECT_FALSE(document.admits(seen.back() + "0"));
  EXPECT_FALSE(document.admits(""));
  document.revoke();
  EXPECT_FALSE(document.admits(seen.back()));
}

// A document the engine shows again from its history keeps the token it was given; one it
// never left, or one left longer ago than the view remembers, does not come back.
TEST(CommittedDocument, ADocumentBackFromHistoryKeepsItsTokenAndOnlyThatOne) {
  const std::string app = "https://app.example/app/";
  const std::string other = "https://autre.example/";
  CommittedDocument document;
  const std::string first = *document.commit(app, true);
  const std::string second = *document.commit(other, true);
  EXPECT_FALSE(document.admits(first));

  ASSERT_TRUE(document.restore(app)) << "back to the application";
  EXPECT_TRUE(document.admits(first));
  EXPECT_FALSE(document.admits(second)) << "the page left is not heard";
  ASSERT_TRUE(document.restore(other)) << "forward again";
  EXPECT_TRUE(document.admits(second));
  EXPECT_FALSE(document.restore("https://app.example/app/jamais")) << "never shown here";
  EXPECT_TRUE(document.admits(second)) << "a refused return changes nothing";

  // A document that may invoke nothing (an error page) is left too, with no token to give.
  EXPECT_TRUE(document.commit(app + "hors-ligne", false)->empty());
  EXPECT_FALSE(document.admits(second));
  ASSERT_TRUE(document.restore(other));
  EXPECT_TRUE(document.admits(second));

  // Only the last few documents are remembered.
  CommittedDocument busy;
  const std::string oldest = *busy.commit(app, true);
  for (std::size_t i = 0; i <= CommittedDocument::kRemembered; ++i) {
    ASSERT_TRUE(busy.commit(app + std::to_string(i), true));
  }
  EXPECT_FALSE(busy.restore(app));
  EXPECT_FALSE(busy.admits(oldest));

  // When the process that held them is gone, none of them can come back.
  document.revoke();
  EXPECT_FALSE(document.restore(app));
  EXPECT_FALSE(document.admits(first));
}

// A well-formed sequence: pieces in order, calls interleaved, each taken whole exactly once.
TEST(ChunkedUploads, AssemblesPiecesInOrderAndHandsEachCallOverOnce) {
  ChunkedUploads uploads;
  ASSERT_TRUE(uploads.append(1, 0, "AAAA").has_value());
  ASSERT_TRUE(uploads.append(2, 0, "xy").has_value());
  ASSERT_TRUE(uploads.append(1, 1, "BBBB").has_value());
  ASSERT_TRUE(uploads.append(1, 2, "C=").has_value());
  EXPECT_EQ(uploads.pending_calls(), 2u);
  EXPECT_EQ(uploads.pieces_accepted(), 4u);
  auto first = uploads.take(1);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(**first, "AAAABBBBC=");
  EXPECT_FALSE(uploads.take(1).has_value()) << "a call is handed over only once";
  EXPECT_FALSE(uploads.append(1, 3, "D").has_value()) << "a finished call takes no more";
  auto second = uploads.take(2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(**second, "xy");
  EXPECT_EQ(uploads.pending_calls(), 0u);
  // An id may be used again once its call is over (a new document counts from 1 again).
  ASSERT_TRUE(uploads.append(1, 0, "E").has_value());
  EXPECT_EQ(**uploads.take(1), "E");
}

// Each sequence ends with one refused piece, after which the call it belongs to is gone:
// its final message then finds nothing.
TEST(ChunkedUploads, MalformedSequencesAreRefusedAndDropTheirCall) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Piece {
    double call;
    double index;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Piece> accepted;
    Piece refused;
  };
  const std::string big(ChunkedUploads::kMaxCallSize / 2, 'A');
  const std::vector<Case> cases{
      {"unknown call", {}, {7, 1, "AAAA"}},
      {"skipped index", {{7, 0, "AAAA"}}, {7, 2, "AAAA"}},
      {"repeated index", {{7, 0, "AAAA"}, {7, 1, "AAAA"}}, {7, 1, "AAAA"}},
      {"restarted call", {{7, 0, "AAAA"}}, {7, 0, "AAAA"}},
      {"empty piece", {{7, 0, "AAAA"}}, {7, 1, ""}},
      {"fractional index", {{7, 0, "AAAA"}}, {7, 0.5, "AAAA"}},
      {"negative index", {{7, 0, "AAAA"}}, {7, -1, "AAAA"}},
      {"NaN call", {}, {kNaN, 0, "AAAA"}},
      {"fractional call", {}, {7.5, 0, "AAAA"}},
      {"call above 2^53", {}, {18014398509481984.0, 0, "AAAA"}},
      {"over the bound", {{7, 0, big}, {7, 1, big}}, {7, 2, "A"}},
      {"first piece over the bound", {}, {7, 0, big + big + "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedUploads uploads;
    for (const Piece& piece : c.accepted) {
      ASSERT_TRUE(uploads.append(piece.call, piece.index, piece.text).has_value());
    }
    const auto refused = uploads.append(c.refused.call, c.refused.index, c.refused.text);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());
    EXPECT_FALSE(uploads.take(7).has_value());
    EXPECT_EQ(uploads.pending_calls(), 0u);
    EXPECT_EQ(uploads.pieces_accepted(), c.accepted.size());
  }
}

TEST(ChunkedUploads, OnlyAFewCallsMayBeHalfSentAndClearingDropsThemAll) {
  ChunkedUploads uploads;
  for (std::size_t call = 0; call < ChunkedUploads::kMaxCalls; ++call) {
    ASSERT_TRUE(uploads.append(static_cast<double>(call), 0, "AAAA").has_value());
  }
  EXPECT_FALSE(uploads.append(100, 0, "AAAA").has_value());
  EXPECT_EQ(uploads.pending_calls(), ChunkedUploads::kMaxCalls) << "the others stay";
  ASSERT_TRUE(uploads.take(0).has_value());
  EXPECT_TRUE(uploads.append(100, 0, "AAAA").has_value()) << "room again once one is over";
  uploads.clear();
  EXPECT_EQ(uploads.pending_calls(), 0u);
  EXPECT_FALSE(uploads.take(100).has_value());
  EXPECT_FALSE(uploads.append(100, 1, "AAAA").has_value());
}

// The assembled text outlives the uploads: the arguments keep views into it.
TEST(ChunkedUploads, AssembledTextsReadAsPackedMembers) {
  ChunkedUploads uploads;
  ASSERT_TRUE(uploads.append(3, 0, "AQ").has_value());
  ASSERT_TRUE(uploads.append(3, 1, "ID").has_value());
  auto text = uploads.take(3);
  ASSERT_TRUE(text.has_value());
  uploads.clear();
  auto args = InvokeArguments::from_json(R"({"bytes":[]})",
                                         {{"bytes", 3, std::string_view(**text), *text}});
  ASSERT_TRUE(args.has_value()) << args.error();
  text->reset();
  const auto bytes = args->bytes("c", "bytes");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ReplyEnvelope, CarriesTheOutcomeAndTheJsonValue) {
  EXPECT_EQ(reply_envelope({true, *JsonText::parse(R"({"a":[1,2]})")}),
            R"({"ok":true,"value":{"a":[1,2]}})");
  EXPECT_EQ(reply_envelope(Reply::refused("non")), R"({"ok":false,"error":"non"})");
  EXPECT_EQ(reply_envelope({true, JsonText::null()}), R"({"ok":true,"value":null})");
}

}  // namespace
}  // namespace shell
