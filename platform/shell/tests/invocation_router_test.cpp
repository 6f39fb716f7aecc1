#include "shell/backend/invocation_router.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// Arguments the page sent as JSON text, read when the router asks for them.
ArgumentsReader json_arguments(std::string json) {
  return [json = std::move(json)] { return InvokeArguments::from_json(json); };
}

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
                         json_arguments(std::move(arguments)), window, view);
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
       "The page address is unavailable: the web view has no address yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = route(c.command, c.arguments, c.address, c.label);
    EXPECT_FALSE(reply.ok);
    const auto refusal = nlohmann::json::parse(reply.json.text(), nullptr, false);
    ASSERT_TRUE(refusal.is_string()) << reply.json.text();
    const std::string text = refusal.get<std::string>();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.rfind(c.expected_prefix, 0), 0u) << text;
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
  const Reply reply = router_.route(sender(kTrusted), committed_, "echo",
                                    json_arguments(R"({"text":"x"})"), window, stray);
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
  const Reply reply =
      bare.route(sender(kTrusted), committed_, "echo", json_arguments("{}"), window, view);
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
                                      json_arguments(R"({"text":"x"})"), window, view);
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

TEST(ReplyEnvelope, CarriesTheOutcomeAndTheJsonValue) {
  EXPECT_EQ(reply_envelope({true, *JsonText::parse(R"({"a":[1,2]})")}),
            R"({"ok":true,"value":{"a":[1,2]}})");
  EXPECT_EQ(reply_envelope(Reply::refused("non")), R"({"ok":false,"error":"non"})");
  EXPECT_EQ(reply_envelope({true, JsonText::null()}), R"({"ok":true,"value":null})");
}

}  // namespace
}  // namespace shell
