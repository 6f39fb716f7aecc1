// The runtime stand-in's scenario reader, natively: each outcome becomes the list of
// runtime events the stand-in plays (the order of an ordinary navigation, or the
// outcome's own), every step and failure kind reads as what it names, and a mistaken
// scenario is refused with its reason rather than played some other way.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scenario.h"

namespace webview2_standin {
namespace {

using nlohmann::json;

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

std::string describe(const NavigationResult& result) {
  return (result.success ? "success" : "failure " + std::to_string(result.status)) +
         (result.http_status != 0 ? " http " + std::to_string(result.http_status) : "");
}

// Appended rather than concatenated: g++ 12 at -O3 takes `"(" + text` for an overlapping
// copy (-Wrestrict), a known false alarm.
std::string describe(const std::optional<NavigationResult>& result) {
  if (!result) return {};
  std::string text = "(";
  text += describe(*result);
  text += ')';
  return text;
}

std::string describe(const Step& step) {
  return std::visit(
      Overloaded{
          [](const step::Message& m) {
            return "message " + m.text + " from " + m.source + (m.frame ? " (frame)" : "");
          },
          [](const step::ProcessFailed& f) {
            return "process_failed " + std::to_string(static_cast<int>(f.kind));
          },
          [](const step::Navigate& n) { return "navigate " + n.uri; },
          [](const step::Request& r) { return "request " + r.uri; },
          [](const step::Resize& r) {
            return "resize " + std::to_string(r.width) + "x" + std::to_string(r.height);
          },
          [](const step::InspectWindow&) { return std::string("inspect_window"); },
          [](const step::CloseWindow&) { return std::string("close_window"); },
          [](const step::EndSession&) { return std::string("end_session"); },
          [](const step::Key& k) {
            return "key " + k.key + (k.control ? "+ctrl" : "") + (k.alt ? "+alt" : "") +
                   (k.click ? "" : " no click");
          },
          [](const step::Wait& w) { return "wait " + std::to_string(w.milliseconds); },
          [](const step::Hang& h) {
            return "hang " + std::to_string(h.milliseconds) + " every " + std::to_string(h.every);
          },
          [](const step::Back&) { return std::string("back"); },
          [](const step::Type& t) { return "type " + t.text; },
          [](const step::Focus& f) { return "focus " + std::to_string(static_cast<int>(f.kind)); },
          [](const step::NewBrowserVersion&) { return std::string("new_browser_version"); },
          [](const step::NewWindow& w) {
            return "new_window " + w.uri + (w.link ? " from a link" : " from a script");
          },
          [](const step::ContextMenu& m) {
            return "context_menu " + std::to_string(static_cast<int>(m.target));
          },
          [](const step::HoverLink& h) { return "hover_link " + h.uri; },
          [](const step::Permission& p) {
            return "permission " + std::to_string(static_cast<int>(p.kind)) + " answer " +
                   std::to_string(static_cast<int>(p.answer));
          },
          [](const step::Proceed&) { return std::string("proceed"); },
      },
      step);
}

std::string describe(const Event& event) {
  return std::visit(
      Overloaded{
          [](const event::Starting&) { return std::string("starting"); },
          [](const event::Fetch&) { return std::string("fetch"); },
          [](const event::Commit& e) { return "commit" + describe(e.result); },
          [](const event::Restore& e) { return "restore" + describe(e.result); },
          [](const event::ContentLoading& e) { return "content_loading" + describe(e.result); },
          [](const event::Completed& e) { return "completed" + describe(e.result); },
          [](const event::ProcessFailed& e) {
            return "process_failed " + std::to_string(static_cast<int>(e.kind));
          },
          [](const event::Steps& e) {
            std::string text = "steps [";
            for (const Step& step : e.steps) text += describe(step) + "; ";
            return text + "]";
          },
          [](const event::Download&) { return std::string("download"); },
          [](const event::ExternalScheme&) { return std::string("external_scheme"); },
          [](const event::Navigate& e) { return "navigate " + e.uri; },
          [](const event::Pause& e) { return "pause " + std::to_string(e.milliseconds); },
          [](const event::CertificateError& e) {
            std::string text = std::string("certificate_error") + (e.plays_rest ? " [" : "");
            for (const Step& step : e.then) text += describe(step) + "; ";
            return text + (e.plays_rest ? "]" : "");
          },
      },
      event);
}

std::string describe(const std::vector<Event>& events) {
  std::string text;
  for (const Event& event : events) text += describe(event) + "\n";
  return text;
}

// A scenario of one page whose outcome is `outcome`.
Scenario parsed_outcome(const json& outcome) {
  auto parsed = parse_scenario(
      json{{"pages", {{{"uri", "https://lumivarden.fr/app/"}, {"outcomes", {outcome}}}}}}.dump());
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? std::move(parsed).value() : Scenario{};
}

const NavigationResult kSuccess{true, 0};

std::vector<Event> ordinary(std::vector<Event> during = {}, std::vector<Event> then = {}) {
  std::vector<Event> events{event::Starting{}, event::Fetch{}, event::Commit{},
                            event::ContentLoading{}};
  events.insert(events.end(), during.begin(), during.end());
  events.push_back(event::Completed{});
  events.insert(events.end(), then.begin(), then.end());
  return events;
}

TEST(StandinScenario, EachOutcomeBecomesTheRuntimesEventsInOrder) {
  const step::Message page_message{R"({"id":1})", "https://lumivarden.fr/app/", false};
  struct Case {
    const char* name;
    json outcome;
    NavigationResult result;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"a success, nothing else", json::object(), kSuccess, ordinary()},
      {"a network error, status by default cannot connect",
       {{"result", "network_error"}},
       {false, 12},
       ordinary()},
      {"a certificate error, status by default certificate invalid: the runtime's event, and "
       "the document only where the request goes on",
       {{"result", "certificate_error"}},
       {false, 5},
       {event::Starting{}, event::Fetch{},
        event::CertificateError{.plays_rest = true, .then = {}}}},
      {"a certificate error with its own status, its steps after the event's outcome",
       {{"result", "certificate_error"}, {"status", 2}, {"then", {{{"proceed", true}}}}},
       {false, 2},
       {event::Starting{}, event::Fetch{},
        event::CertificateError{.plays_rest = true, .then = {step::Proceed{}}}}},
      {"events: a certificate error where the script says what comes after it",
       {{"events",
         {{{"event", "starting"}},
          {{"event", "certificate_error"}},
          {{"event", "commit"}, {"result", "success"}}}}},
       kSuccess,
       {event::Starting{}, event::CertificateError{}, event::Commit{kSuccess}}},
      {"a success ignores a status", {{"result", "success"}, {"status", 12}}, kSuccess, ordinary()},
      {"then: steps after the completion",
       {{"then", {{{"message", page_message.text}, {"source", page_message.source}}}}},
       kSuccess,
       ordinary({}, {event::Steps{{page_message}}})},
      {"during: steps between the commit and the completion, then after it",
       {{"during", {{{"wait", 5}}, {{"close_window", true}}}}, {"then", {{{"key", "F5"}}}}},
       kSuccess,
       ordinary({event::Steps{{step::Wait{5}, step::CloseWindow{}}}},
                {event::Steps{{step::Key{"F5", false}}}})},
      {"restored: shown again without a commit, so without ContentLoading",
       {{"restored", true}, {"during", {{{"inspect_window", true}}}}, {"then", {{{"wait", 1}}}}},
       kSuccess,
       {event::Starting{}, event::Fetch{}, event::Restore{}, event::Steps{{step::InspectWindow{}}},
        event::Completed{}, event::Steps{{step::Wait{1}}}}},
      {"restored is for a page that loaded: a failure commits its error page",
       {{"result", "network_error"}, {"restored", true}},
       {false, 12},
       ordinary()},
      {"events: a completion without any commit",
       {{"result", "network_error"},
        {"status", 9},
        {"events", {{{"event", "starting"}}, {{"event", "completed"}}}}},
       {false, 9},
       {event::Starting{}, event::Completed{}}},
      {"events: a failure reported before the success of the same navigation",
       {{"events",
         {{{"event", "starting"}},
          {{"event", "fetch"}},
          {{"event", "completed"}, {"result", "network_error"}, {"status", 9}},
          {{"event", "commit"}},
          {{"event", "content_loading"}},
          {{"event", "completed"}}}}},
       kSuccess,
       {event::Starting{}, event::Fetch{}, event::Completed{NavigationResult{false, 9}},
        event::Commit{}, event::ContentLoading{}, event::Completed{}}},
      {"events: a repeated NavigationStarting, as for a redirect",
       {{"events",
         {{{"event", "starting"}},
          {{"event", "starting"}},
          {{"event", "commit"}},
          {{"event", "completed"}}}}},
       kSuccess,
       {event::Starting{}, event::Starting{}, event::Commit{}, event::Completed{}}},
      {"events: an error page committed, then the document, each with its result",
       {{"events",
         {{{"event", "commit"}, {"result", "certificate_error"}},
          {{"event", "content_loading"}, {"result", "network_error"}, {"status", 7}},
          {{"event", "restore"}, {"result", "success"}}}}},
       kSuccess,
       {event::Commit{NavigationResult{false, 5}},
        event::ContentLoading{NavigationResult{false, 7}}, event::Restore{kSuccess}}},
      {"events: a process failure and steps at their places",
       {{"events",
         {{{"event", "starting"}},
          {{"event", "process_failed"}, {"kind", "render_unresponsive"}},
          {{"event", "steps"}, {"steps", {{{"navigate", "https://autre-site.test/"}}}}}}}},
       kSuccess,
       {event::Starting{}, event::ProcessFailed{ProcessFailedKind::kRenderProcessUnresponsive},
        event::Steps{{step::Navigate{"https://autre-site.test/"}}}}},
      {"stopped: the page's window.stop(), operation cancelled by default",
       {{"result", "stopped"}},
       {false, 14},
       ordinary()},
      {"aborted: connection aborted by default, or the status given",
       {{"result", "aborted"}, {"status", 14}},
       {false, 14},
       ordinary()},
      {"http_error: the server's error page commits, the completion says its status",
       {{"result", "http_error"}, {"http_status", 404}},
       {false, 0, 404},
       ordinary()},
      {"a success may name its HTTP status",
       {{"result", "success"}, {"http_status", 203}},
       {true, 0, 203},
       ordinary()},
      {"download: no commit, the aborted completion before DownloadStarting",
       {{"result", "download"}, {"then", {{{"wait", 5}}}}},
       {false, 9},
       {event::Starting{}, event::Fetch{}, event::Completed{}, event::Download{},
        event::Steps{{step::Wait{5}}}}},
      {"external_scheme: nothing fetched or committed, the launch before the completion",
       {{"result", "external_scheme"}},
       {false, 9},
       {event::Starting{}, event::ExternalScheme{}, event::Completed{}}},
      {"events: replaced by a newer navigation, a failure and the runtime's own retry later",
       {{"events",
         {{{"event", "starting"}},
          {{"event", "completed"}, {"result", "aborted"}},
          {{"event", "pause"}, {"milliseconds", 1000}},
          {{"event", "commit"}},
          {{"event", "navigate"}, {"uri", "https://lumivarden.fr/app/b"}},
          {{"event", "download"}},
          {{"event", "external_scheme"}}}}},
       kSuccess,
       {event::Starting{}, event::Completed{NavigationResult{false, 9}}, event::Pause{1000},
        event::Commit{}, event::Navigate{"https://lumivarden.fr/app/b"}, event::Download{},
        event::ExternalScheme{}}},
      {"events: none at all, a navigation that never ends",
       {{"events", json::array()}},
       kSuccess,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scenario scenario = parsed_outcome(c.outcome);
    ASSERT_EQ(scenario.pages.size(), 1u);
    ASSERT_EQ(scenario.pages[0].outcomes.size(), 1u);
    const Outcome& outcome = scenario.pages[0].outcomes[0];
    EXPECT_EQ(outcome.result, c.result) << describe(outcome.result);
    EXPECT_EQ(outcome.events, c.events) << "got:\n" << describe(outcome.events);
  }
}

TEST(StandinScenario, AnAddressNoPageNamesFailsUnresolvedAfterAnOrdinaryNavigation) {
  auto parsed = parse_scenario(R"({"pages": [{"uri": "https://lumivarden.fr/app/"}]})");
  ASSERT_TRUE(parsed) << parsed.error();
  const Scenario without_file;  // what the stand-in plays when given no scenario
  for (const Outcome* outcome : std::initializer_list<const Outcome*>{
           &parsed->unnamed_address, &without_file.unnamed_address}) {
    EXPECT_EQ(outcome->result, (NavigationResult{false, 13}));
    EXPECT_EQ(outcome->events, ordinary()) << describe(outcome->events);
  }
  // A page without outcomes loads, every time.
  ASSERT_EQ(parsed->pages.size(), 1u);
  ASSERT_EQ(parsed->pages[0].outcomes.size(), 1u);
  EXPECT_EQ(parsed->pages[0].outcomes[0].result, kSuccess);
  EXPECT_EQ(parsed->pages[0].outcomes[0].events, ordinary());
}

TEST(StandinScenario, AnotherApplicationsSchemeNoPageNamesLaunchesIt) {
  const Outcome outcome = external_scheme_outcome();
  EXPECT_EQ(outcome.result, (NavigationResult{false, 9}));
  EXPECT_EQ(outcome.events, external_scheme_events()) << describe(outcome.events);
}

TEST(StandinScenario, DecisionsToGoPastACertificateHeldBeforeTheStartAreTheHostsNamed) {
  const auto none = parse_scenario("{}");
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->proceed_decisions.empty());
  const auto held =
      parse_scenario(R"({"proceed_decisions": ["lumivarden.fr", "autre-site.test"]})");
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(held->proceed_decisions,
            (std::vector<std::string>{"lumivarden.fr", "autre-site.test"}));
}

TEST(StandinScenario, TheWebViewsOwnOutcomesReadAsWhatTheyName) {
  struct Case {
    const char* scenario;
    bool fails;
    bool close_while_creating;
    std::vector<std::int32_t> failures;
    bool runtime_updated;
    std::int32_t give_up_after;
    std::int32_t lingers = 200;
    std::map<std::int32_t, std::int32_t> failing_environments = {};
    std::int32_t crash_error_page_after = 0;
    std::int32_t look_after = 0;
  };
  const Case cases[] = {
      {"{}", false, false, {}, false, 0},
      {R"({"controller": "fail"})", true, false, {}, false, 0},
      {R"({"controller": "close_window"})", false, true, {}, false, 0},
      {R"({"controller_failures": ["0x80004005", 2147942405]})",
       false,
       false,
       {static_cast<std::int32_t>(0x80004005u), static_cast<std::int32_t>(0x80070005u)},
       false,
       0},
      {R"({"browser_exit": "runtime_updated", "give_up_after": 15000})",
       false,
       false,
       {},
       true,
       15000},
      {R"({"browser_exit_lingers": 3000, "failing_environments": {"0": "0x80004005",
           "2": 2147947423}, "crash_error_page_after": 150, "look_after": 4000})",
       false,
       false,
       {},
       false,
       0,
       3000,
       {{0, static_cast<std::int32_t>(0x80004005u)}, {2, static_cast<std::int32_t>(0x8007139Fu)}},
       150,
       4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const auto parsed = parse_scenario(c.scenario);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->controller_fails, c.fails);
    EXPECT_EQ(parsed->close_while_creating, c.close_while_creating);
    EXPECT_EQ(parsed->controller_failures, c.failures);
    EXPECT_EQ(parsed->runtime_updated_on_browser_exit, c.runtime_updated);
    EXPECT_EQ(parsed->give_up_after, c.give_up_after);
    EXPECT_EQ(parsed->browser_exit_lingers, c.lingers);
    EXPECT_EQ(parsed->failing_environments, c.failing_environments);
    EXPECT_EQ(parsed->crash_error_page_after, c.crash_error_page_after);
    EXPECT_EQ(parsed->look_after, c.look_after);
  }
}

TEST(StandinScenario, EveryStepReadsAsWhatItNames) {
  struct Case {
    json entry;
    Step step;
  };
  const Case cases[] = {
      {{{"message", "\"text\""}, {"source", "https://autre-site.test/"}, {"frame", true}},
       step::Message{"\"text\"", "https://autre-site.test/", true}},
      {{{"message", "{}"}}, step::Message{"{}", "", false}},
      {{{"process_failed", "gpu_exited"}},
       step::ProcessFailed{ProcessFailedKind::kGpuProcessExited}},
      {{{"navigate", "https://lumivarden.fr/b"}}, step::Navigate{"https://lumivarden.fr/b"}},
      {{{"request", "https://hublot.localhost/x"}}, step::Request{"https://hublot.localhost/x"}},
      {{{"resize", {{"width", 800}, {"height", 600}}}}, step::Resize{800, 600}},
      {{{"inspect_window", true}}, step::InspectWindow{}},
      {{{"close_window", true}}, step::CloseWindow{}},
      {{{"end_session", true}}, step::EndSession{}},
      {{{"end_session", "restart_manager"}}, step::EndSession{true}},
      {{{"key", "R"}, {"ctrl", true}}, step::Key{"R", true}},
      {{{"key", "F5"}}, step::Key{"F5", false}},
      {{{"key", "F5"}, {"click_first", false}}, step::Key{"F5", false, false}},
      {{{"wait", 0}}, step::Wait{0}},
      {{{"hang", {{"for", 35000}, {"every", 5000}}}}, step::Hang{35000, 5000}},
      {{{"back", true}}, step::Back{}},
      {{{"type", "4006381333931\n"}}, step::Type{"4006381333931\n"}},
      {{{"click", true}}, step::Focus{step::Focus::Kind::click}},
      {{{"deactivate", true}}, step::Focus{step::Focus::Kind::deactivate}},
      {{{"activate", true}}, step::Focus{step::Focus::Kind::activate}},
      {{{"new_browser_version", true}}, step::NewBrowserVersion{}},
      {{{"key", "Left"}, {"alt", true}}, step::Key{"Left", false, true, true}},
      {{{"key", "P"}, {"ctrl", true}}, step::Key{"P", true}},
      {{{"key", "F7"}}, step::Key{"F7"}},
      {{{"key", "F3"}}, step::Key{"F3"}},
      {{{"new_window", "https://autre-site.test/"}},
       step::NewWindow{"https://autre-site.test/", false}},
      {{{"new_window", "https://autre-site.test/"}, {"from", "link"}},
       step::NewWindow{"https://autre-site.test/", true}},
      {{{"context_menu", "page"}}, step::ContextMenu{step::ContextMenu::Target::page}},
      {{{"context_menu", "link"}}, step::ContextMenu{step::ContextMenu::Target::link}},
      {{{"context_menu", "editable"}}, step::ContextMenu{step::ContextMenu::Target::editable}},
      {{{"context_menu", "selection"}}, step::ContextMenu{step::ContextMenu::Target::selection}},
      {{{"hover_link", "https://lumivarden.fr/app/aide"}},
       step::HoverLink{"https://lumivarden.fr/app/aide"}},
      {{{"permission", "camera"}},
       step::Permission{shell::webview2::kPermissionCamera, step::Permission::Answer::dismiss}},
      {{{"permission", "geolocation"}, {"answer", "allow"}},
       step::Permission{shell::webview2::kPermissionGeolocation, step::Permission::Answer::allow}},
      {{{"permission", "clipboard_read"}, {"answer", "block"}},
       step::Permission{shell::webview2::kPermissionClipboardRead, step::Permission::Answer::block}},
      {{{"permission", "window_management"}},
       step::Permission{shell::webview2::kPermissionWindowManagement, step::Permission::Answer::dismiss}},
      {{{"proceed", true}}, step::Proceed{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.dump());
    const Scenario scenario = parsed_outcome({{"then", {c.entry}}});
    ASSERT_EQ(scenario.pages.size(), 1u);
    EXPECT_EQ(scenario.pages[0].outcomes[0].events, ordinary({}, {event::Steps{{c.step}}}))
        << describe(scenario.pages[0].outcomes[0].events);
  }
}

TEST(StandinScenario, ProcessFailureKindsCarryTheRuntimesValues) {
  const std::pair<const char*, int> kinds[] = {
      {"browser_exited", 0},      {"render_exited", 1},       {"render_unresponsive", 2},
      {"frame_render_exited", 3}, {"utility_exited", 4},      {"sandbox_helper_exited", 5},
      {"gpu_exited", 6},          {"ppapi_plugin_exited", 7}, {"ppapi_broker_exited", 8},
      {"unknown_exited", 9},
  };
  for (const auto& [name, value] : kinds) {
    SCOPED_TRACE(name);
    const auto kind = static_cast<ProcessFailedKind>(value);
    const Scenario scenario =
        parsed_outcome({{"events",
                         {{{"event", "process_failed"}, {"kind", name}},
                          {{"event", "steps"}, {"steps", {{{"process_failed", name}}}}}}}});
    ASSERT_EQ(scenario.pages.size(), 1u);
    EXPECT_EQ(
        scenario.pages[0].outcomes[0].events,
        (std::vector<Event>{event::ProcessFailed{kind}, event::Steps{{step::ProcessFailed{kind}}}}))
        << describe(scenario.pages[0].outcomes[0].events);
  }
}

TEST(StandinScenario, TheRuntimeRaisesSomeEventsInTheGoOfTheOneBefore) {
  const std::pair<Event, bool> cases[] = {
      {event::Starting{}, false},         {event::Fetch{}, true},
      {event::Commit{}, false},           {event::Restore{}, false},
      {event::ContentLoading{}, true},    {event::Completed{}, false},
      {event::ProcessFailed{}, false},    {event::Steps{}, true},
      {event::CertificateError{}, false},
  };
  for (const auto& [event, joins] : cases) {
    EXPECT_EQ(joins_turn_before(event), joins) << describe(event);
  }
}

TEST(StandinScenario, MistakesAreRefusedWithTheirReason) {
  const auto outcome = [](const json& entry) {
    return json{{"pages", {{{"uri", "https://lumivarden.fr/app/"}, {"outcomes", {entry}}}}}}.dump();
  };
  const auto then = [&](const json& step) { return outcome({{"then", {step}}}); };
  const auto events = [&](const json& list) { return outcome({{"events", list}}); };
  struct Case {
    std::string scenario;
    const char* error;
  };
  const Case cases[] = {
      {"{not json", "the scenario is not valid"},
      {R"({"controller": "maybe"})", "unknown controller outcome: maybe"},
      {R"({"pages": [{"uri": "https://lumivarden.fr/app/", "outcomes": []}]})", "has no outcomes"},
      {outcome({{"result", "maybe"}}), "unknown navigation result: maybe"},
      {outcome({{"status", 12}}), "a status without a result"},
      {then({{"blink", true}}), "unknown step"},
      {then({{"navigate", "https://a.test/"}, {"request", "https://b.test/"}}),
       "a step of two kinds"},
      {then({{"message", "{not json"}}), "a scripted message is not JSON: {not json"},
      {then({{"process_failed", "melted"}}), "unknown process failure: melted"},
      {then({{"key", "F13"}}), "unknown key: F13"},
      {then({{"key", "a"}}), "unknown key: a"},
      {then({{"key", "Right"}, {"alt", true}}), "unknown key: Right"},
      {then({{"new_window", "https://a.test/"}, {"from", "menu"}}),
       "a new window comes from: menu"},
      {then({{"context_menu", "image"}}), "unknown context menu target: image"},
      {then({{"permission", "telepathy"}}), "unknown permission: telepathy"},
      {then({{"permission", "camera"}, {"answer", "maybe"}}),
       "unknown answer to a permission prompt: maybe"},
      {then({{"hover_link", 5}}), "the scenario is not valid"},
      {outcome({{"result", "certificate_error"}, {"during", json::array()}}),
       "a certificate_error commits only past the refusal"},
      {outcome({{"result", "certificate_error"}, {"restored", true}}),
       "a certificate_error commits only past the refusal"},
      {R"({"proceed_decisions": [5]})", "the scenario is not valid"},
      {then({{"wait", -1}}), "a wait cannot be negative"},
      {then({{"resize", {{"width", 800}}}}), "the scenario is not valid"},
      {outcome({{"during", {{{"wait", -1}}}}}), "a wait cannot be negative"},
      {events({{{"event", "reload"}}}), "unknown event: reload"},
      {events({{{"event", "pause"}, {"milliseconds", -1}}}), "a pause cannot be negative"},
      {events({{{"event", "navigate"}}}), "the scenario is not valid"},
      {outcome({{"result", "http_error"}}), "an http_error needs an http_status of 400"},
      {outcome({{"result", "http_error"}, {"http_status", 302}}), "needs an http_status"},
      {outcome({{"result", "success"}, {"http_status", 1000}}), "not an HTTP status: 1000"},
      {outcome({{"http_status", 404}}), "a http_status without a result"},
      {outcome({{"result", "download"}, {"during", json::array()}}), "a download commits nothing"},
      {outcome({{"result", "external_scheme"}, {"restored", true}}),
       "a external_scheme commits nothing"},
      {then({{"hang", {{"for", 1000}, {"every", 0}}}}), "reported every 1 ms or more"},
      {then({{"hang", {{"for", -1}, {"every", 5}}}}), "a hang lasts 0 ms or more"},
      {then({{"type", "12a"}}), "a scanner types digits, capitals and Enter: 12a"},
      {R"({"controller": "later"})", "unknown controller outcome: later"},
      {R"({"controller_failures": ["E_FAIL"]})", "not an HRESULT: E_FAIL"},
      {R"({"controller_failures": ["0x1"]})", "not a failure"},
      {R"({"controller_failures": [0]})", "not a failure"},
      {R"({"browser_exit": "crashed"})", "unknown browser exit: crashed"},
      {R"({"give_up_after": -5})", "give_up_after cannot be negative"},
      {R"({"browser_exit_lingers": -1})", "browser_exit_lingers cannot be negative"},
      {R"({"failing_environments": {"first": "0x80004005"}})", "not an environment number: first"},
      {R"({"failing_environments": {"1": "0x0"}})", "not a failure"},
      {events({{{"kind", "starting"}}}), "the scenario is not valid"},
      {events({{{"event", "completed"}, {"status", 9}}}), "a status without a result"},
      {events({{{"event", "commit"}, {"result", "maybe"}}}), "unknown navigation result: maybe"},
      {events({{{"event", "process_failed"}, {"kind", "melted"}}}),
       "unknown process failure: melted"},
      {events({{{"event", "steps"}, {"steps", {{{"wait", -1}}}}}}), "a wait cannot be negative"},
      {outcome({{"events", json::array()}, {"then", json::array()}}),
       "an outcome with events has no \"then\""},
      {outcome({{"events", json::array()}, {"during", json::array()}}),
       "an outcome with events has no \"during\""},
      {outcome({{"events", json::array()}, {"restored", true}}),
       "an outcome with events has no \"restored\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const auto parsed = parse_scenario(c.scenario);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
  }
}

}  // namespace
}  // namespace webview2_standin
