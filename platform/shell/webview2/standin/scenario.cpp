// Reads a scenario (its format is in scenario.h): each step and each event kind has one
// parser, found by name in a table, and an outcome without its own events gets those of
// an ordinary navigation.

#include "scenario.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace webview2_standin {
namespace {

using nlohmann::json;

constexpr std::int32_t kUnknown = 0;
constexpr std::int32_t kCertificateIsInvalid = 5;
constexpr std::int32_t kConnectionAborted = 9;
constexpr std::int32_t kCannotConnect = 12;
constexpr std::int32_t kHostNameNotResolved = 13;
constexpr std::int32_t kOperationCanceled = 14;

template <class T>
using Parsed = base::Result<T, std::string>;

Parsed<ProcessFailedKind> parse_process_failed_kind(const json& name) {
  static constexpr std::pair<std::string_view, ProcessFailedKind> kKinds[] = {
      {"browser_exited", ProcessFailedKind::kBrowserProcessExited},
      {"render_exited", ProcessFailedKind::kRenderProcessExited},
      {"render_unresponsive", ProcessFailedKind::kRenderProcessUnresponsive},
      {"frame_render_exited", ProcessFailedKind::kFrameRenderProcessExited},
      {"utility_exited", ProcessFailedKind::kUtilityProcessExited},
      {"sandbox_helper_exited", ProcessFailedKind::kSandboxHelperProcessExited},
      {"gpu_exited", ProcessFailedKind::kGpuProcessExited},
      {"ppapi_plugin_exited", ProcessFailedKind::kPpapiPluginProcessExited},
      {"ppapi_broker_exited", ProcessFailedKind::kPpapiBrokerProcessExited},
      {"unknown_exited", ProcessFailedKind::kUnknownProcessExited},
  };
  const std::string text = name.get<std::string>();
  for (const auto& [known, kind] : kKinds) {
    if (text == known) return kind;
  }
  return base::Err("unknown process failure: " + text);
}

// A result by its name in a scenario, with the web error status it reports unless the
// entry gives one: the failures as the runtime reports them.
struct ResultKind {
  std::string_view name;
  bool success;
  std::int32_t status;
};
constexpr ResultKind kResultKinds[] = {
    {"success", true, 0},
    {"network_error", false, kCannotConnect},
    {"certificate_error", false, kCertificateIsInvalid},
    {"stopped", false, kOperationCanceled},
    {"aborted", false, kConnectionAborted},
    {"http_error", false, kUnknown},
    {"download", false, kConnectionAborted},
    {"external_scheme", false, kConnectionAborted},
};

// "result", "status" and "http_status" of an outcome or an event: none when `entry` names
// no result.
Parsed<std::optional<NavigationResult>> parse_result(const json& entry) {
  if (!entry.contains("result")) {
    for (const char* field : {"status", "http_status"}) {
      if (entry.contains(field)) {
        return base::Err(std::string("a ") + field + " without a result: " + entry.dump());
      }
    }
    return std::optional<NavigationResult>();
  }
  const std::string result = entry.at("result").get<std::string>();
  for (const ResultKind& kind : kResultKinds) {
    if (kind.name != result) continue;
    NavigationResult parsed{kind.success, kind.success ? 0 : entry.value("status", kind.status),
                            entry.value("http_status", 0)};
    if (parsed.http_status < 0 || parsed.http_status > 999) {
      return base::Err("not an HTTP status: " + std::to_string(parsed.http_status));
    }
    if (result == "http_error" && parsed.http_status < 400) {
      return base::Err("an http_error needs an http_status of 400 or more: " + entry.dump());
    }
    return std::optional(parsed);
  }
  return base::Err("unknown navigation result: " + result);
}

// ---- steps: the key that names the kind, and what else the entry holds

Parsed<Step> parse_message(const json& entry) {
  step::Message message{entry.at("message").get<std::string>(), entry.value("source", ""),
                        entry.value("frame", false)};
  if (!json::accept(message.text)) {
    return base::Err("a scripted message is not JSON: " + message.text);
  }
  return Step(std::move(message));
}

Parsed<Step> parse_process_failed_step(const json& entry) {
  auto kind = parse_process_failed_kind(entry.at("process_failed"));
  if (!kind) return base::Err(std::move(kind).error());
  return Step(step::ProcessFailed{*kind});
}

Parsed<Step> parse_key(const json& entry) {
  step::Key key{entry.at("key").get<std::string>(), entry.value("ctrl", false),
                entry.value("click_first", true), entry.value("alt", false)};
  const bool letter = key.key.size() == 1 && key.key[0] >= 'A' && key.key[0] <= 'Z';
  const bool named = key.key == "F3" || key.key == "F5" || key.key == "F7" || key.key == "Left";
  if (!named && !letter) return base::Err("unknown key: " + key.key);
  return Step(std::move(key));
}

Parsed<Step> parse_new_window(const json& entry) {
  const std::string from = entry.value("from", "script");
  if (from != "script" && from != "link") return base::Err("a new window comes from: " + from);
  return Step(step::NewWindow{entry.at("new_window").get<std::string>(), from == "link"});
}

Parsed<Step> parse_context_menu(const json& entry) {
  using Target = step::ContextMenu::Target;
  static constexpr std::pair<std::string_view, Target> kTargets[] = {
      {"page", Target::page},
      {"link", Target::link},
      {"editable", Target::editable},
      {"selection", Target::selection},
  };
  const std::string name = entry.at("context_menu").get<std::string>();
  for (const auto& [known, target] : kTargets) {
    if (name == known) return Step(step::ContextMenu{target});
  }
  return base::Err("unknown context menu target: " + name);
}

// The kinds as the runtime's WebView2.h numbers them (COREWEBVIEW2_PERMISSION_KIND).
Parsed<Step> parse_permission(const json& entry) {
  using shell::webview2::PermissionKind;
  static constexpr std::pair<std::string_view, PermissionKind> kKinds[] = {
      {"unknown", shell::webview2::kPermissionUnknown},
      {"microphone", shell::webview2::kPermissionMicrophone},
      {"camera", shell::webview2::kPermissionCamera},
      {"geolocation", shell::webview2::kPermissionGeolocation},
      {"notifications", shell::webview2::kPermissionNotifications},
      {"other_sensors", shell::webview2::kPermissionOtherSensors},
      {"clipboard_read", shell::webview2::kPermissionClipboardRead},
      {"multiple_automatic_downloads", shell::webview2::kPermissionMultipleAutomaticDownloads},
      {"file_read_write", shell::webview2::kPermissionFileReadWrite},
      {"autoplay", shell::webview2::kPermissionAutoplay},
      {"local_fonts", shell::webview2::kPermissionLocalFonts},
      {"midi_system_exclusive_messages", shell::webview2::kPermissionMidiSystemExclusiveMessages},
      {"window_management", shell::webview2::kPermissionWindowManagement},
  };
  using Answer = step::Permission::Answer;
  static constexpr std::pair<std::string_view, Answer> kAnswers[] = {
      {"dismiss", Answer::dismiss}, {"allow", Answer::allow}, {"block", Answer::block}};
  const std::string kind = entry.at("permission").get<std::string>();
  const std::string answer = entry.value("answer", "dismiss");
  step::Permission permission;
  bool kind_known = false;
  for (const auto& [name, value] : kKinds) {
    if (kind == name) {
      permission.kind = value;
      kind_known = true;
    }
  }
  if (!kind_known) return base::Err("unknown permission: " + kind);
  bool answer_known = false;
  for (const auto& [name, value] : kAnswers) {
    if (answer == name) {
      permission.answer = value;
      answer_known = true;
    }
  }
  if (!answer_known) return base::Err("unknown answer to a permission prompt: " + answer);
  return Step(permission);
}

Parsed<Step> parse_wait(const json& entry) {
  const step::Wait wait{entry.at("wait").get<std::int32_t>()};
  if (wait.milliseconds < 0) return base::Err("a wait cannot be negative");
  return Step(wait);
}

Parsed<Step> parse_hang(const json& entry) {
  const json& hang = entry.at("hang");
  const step::Hang parsed{hang.at("for").get<std::int32_t>(), hang.at("every").get<std::int32_t>()};
  if (parsed.milliseconds < 0 || parsed.every <= 0) {
    return base::Err("a hang lasts 0 ms or more and is reported every 1 ms or more");
  }
  return Step(parsed);
}

Parsed<Step> parse_type(const json& entry) {
  step::Type type{entry.at("type").get<std::string>()};
  for (const char c : type.text) {
    const bool typable = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '\n';
    if (!typable) return base::Err("a scanner types digits, capitals and Enter: " + type.text);
  }
  return Step(std::move(type));
}

template <step::Focus::Kind kind>
Parsed<Step> focus_step(const json&) {
  return Step(step::Focus{kind});
}

struct StepParser {
  std::string_view key;
  Parsed<Step> (*parse)(const json& entry);
};

constexpr StepParser kStepParsers[] = {
    {"message", parse_message},
    {"process_failed", parse_process_failed_step},
    {"navigate",
     [](const json& entry) -> Parsed<Step> {
       return Step(step::Navigate{entry.at("navigate").get<std::string>()});
     }},
    {"request",
     [](const json& entry) -> Parsed<Step> {
       return Step(step::Request{entry.at("request").get<std::string>()});
     }},
    {"resize",
     [](const json& entry) -> Parsed<Step> {
       const json& size = entry.at("resize");
       return Step(step::Resize{size.at("width").get<std::int32_t>(),
                                size.at("height").get<std::int32_t>()});
     }},
    {"inspect_window", [](const json&) -> Parsed<Step> { return Step(step::InspectWindow{}); }},
    {"close_window", [](const json&) -> Parsed<Step> { return Step(step::CloseWindow{}); }},
    {"end_session",
     [](const json& entry) -> Parsed<Step> {
       const json& value = entry.at("end_session");
       if (value.is_string() && value.get<std::string>() != "restart_manager") {
         return base::Err("unknown end of session: " + value.dump());
       }
       return Step(step::EndSession{value.is_string()});
     }},
    {"wait", parse_wait},
    {"key", parse_key},
    {"hang", parse_hang},
    {"back", [](const json&) -> Parsed<Step> { return Step(step::Back{}); }},
    {"type", parse_type},
    {"click", focus_step<step::Focus::Kind::click>},
    {"deactivate", focus_step<step::Focus::Kind::deactivate>},
    {"activate", focus_step<step::Focus::Kind::activate>},
    {"new_browser_version",
     [](const json&) -> Parsed<Step> { return Step(step::NewBrowserVersion{}); }},
    {"new_window", parse_new_window},
    {"context_menu", parse_context_menu},
    {"hover_link",
     [](const json& entry) -> Parsed<Step> {
       return Step(step::HoverLink{entry.at("hover_link").get<std::string>()});
     }},
    {"permission", parse_permission},
    {"proceed", [](const json&) -> Parsed<Step> { return Step(step::Proceed{}); }},
};

Parsed<Step> parse_step(const json& entry) {
  const StepParser* found = nullptr;
  for (const StepParser& parser : kStepParsers) {
    if (!entry.contains(parser.key)) continue;
    if (found != nullptr) return base::Err("a step of two kinds: " + entry.dump());
    found = &parser;
  }
  if (found == nullptr) return base::Err("unknown step: " + entry.dump());
  return found->parse(entry);
}

Parsed<std::vector<Step>> parse_steps(const json& entries) {
  std::vector<Step> steps;
  for (const json& entry : entries) {
    auto parsed = parse_step(entry);
    if (!parsed) return base::Err(std::move(parsed).error());
    steps.push_back(std::move(parsed).value());
  }
  return steps;
}

// ---- events: {"event": NAME, ...}

// An event that reports a result: the navigation's, or the one the entry gives.
template <class Reporting>
Parsed<Event> parse_reporting(const json& entry) {
  auto result = parse_result(entry);
  if (!result) return base::Err(std::move(result).error());
  return Event(Reporting{*result});
}

struct EventParser {
  std::string_view name;
  Parsed<Event> (*parse)(const json& entry);
};

constexpr EventParser kEventParsers[] = {
    {"starting", [](const json&) -> Parsed<Event> { return Event(event::Starting{}); }},
    {"fetch", [](const json&) -> Parsed<Event> { return Event(event::Fetch{}); }},
    {"commit", parse_reporting<event::Commit>},
    {"restore", parse_reporting<event::Restore>},
    {"content_loading", parse_reporting<event::ContentLoading>},
    {"completed", parse_reporting<event::Completed>},
    {"process_failed",
     [](const json& entry) -> Parsed<Event> {
       auto kind = parse_process_failed_kind(entry.at("kind"));
       if (!kind) return base::Err(std::move(kind).error());
       return Event(event::ProcessFailed{*kind});
     }},
    {"steps",
     [](const json& entry) -> Parsed<Event> {
       auto steps = parse_steps(entry.at("steps"));
       if (!steps) return base::Err(std::move(steps).error());
       return Event(event::Steps{std::move(steps).value()});
     }},
    {"download", [](const json&) -> Parsed<Event> { return Event(event::Download{}); }},
    {"external_scheme",
     [](const json&) -> Parsed<Event> { return Event(event::ExternalScheme{}); }},
    {"navigate",
     [](const json& entry) -> Parsed<Event> {
       return Event(event::Navigate{entry.at("uri").get<std::string>()});
     }},
    {"pause",
     [](const json& entry) -> Parsed<Event> {
       const event::Pause pause{entry.at("milliseconds").get<std::int32_t>()};
       if (pause.milliseconds < 0) return base::Err("a pause cannot be negative");
       return Event(pause);
     }},
    {"certificate_error",
     [](const json&) -> Parsed<Event> { return Event(event::CertificateError{}); }},
};

Parsed<Event> parse_event(const json& entry) {
  const std::string name = entry.at("event").get<std::string>();
  for (const EventParser& parser : kEventParsers) {
    if (parser.name == name) return parser.parse(entry);
  }
  return base::Err("unknown event: " + name);
}

// A failure code: "0x80004005", or the number itself.
Parsed<std::int32_t> parse_hresult(const json& code) {
  std::uint32_t value = 0;
  if (code.is_string()) {
    const std::string text = code.get<std::string>();
    std::size_t used = 0;
    try {
      value = static_cast<std::uint32_t>(std::stoul(text, &used, 16));
    } catch (const std::exception&) {
      used = 0;
    }
    if (text.rfind("0x", 0) != 0 || used != text.size()) {
      return base::Err("not an HRESULT: " + text);
    }
  } else {
    value = static_cast<std::uint32_t>(code.get<std::int64_t>());
  }
  // Only a failure fails: the top bit of an HRESULT says so.
  if ((value & 0x80000000u) == 0) return base::Err("not a failure: " + code.dump());
  return static_cast<std::int32_t>(value);
}

Parsed<Outcome> parse_outcome(const json& entry) {
  Outcome outcome;
  auto result = parse_result(entry);
  if (!result) return base::Err(std::move(result).error());
  outcome.result = result->value_or(NavigationResult{});
  if (entry.contains("events")) {
    for (const char* field : {"restored", "during", "then"}) {
      if (entry.contains(field)) {
        return base::Err(std::string("an outcome with events has no \"") + field +
                         "\": its events place it");
      }
    }
    for (const json& event : entry.at("events")) {
      auto parsed = parse_event(event);
      if (!parsed) return base::Err(std::move(parsed).error());
      outcome.events.push_back(std::move(parsed).value());
    }
    return outcome;
  }
  auto during = parse_steps(entry.value("during", json::array()));
  if (!during) return base::Err(std::move(during).error());
  auto then = parse_steps(entry.value("then", json::array()));
  if (!then) return base::Err(std::move(then).error());
  const std::string kind = entry.value("result", "");
  if (kind == "certificate_error") {
    if (entry.contains("restored") || entry.contains("during")) {
      return base::Err(
          "a certificate_error commits only past the refusal: no \"restored\" nor \"during\"");
    }
    outcome.events = certificate_error_events(std::move(then).value());
    return outcome;
  }
  if (kind == "download" || kind == "external_scheme") {
    if (entry.contains("restored") || entry.contains("during")) {
      return base::Err("a " + kind + " commits nothing: no \"restored\" nor \"during\"");
    }
    std::vector<Event> events = kind == "download" ? download_events() : external_scheme_events();
    if (!then->empty()) events.push_back(event::Steps{std::move(then).value()});
    outcome.events = std::move(events);
    return outcome;
  }
  // Only a page that loaded can come back from the back-forward cache.
  const bool restored = outcome.result.success && entry.value("restored", false);
  outcome.events = default_events(restored, std::move(during).value(), std::move(then).value());
  return outcome;
}

}  // namespace

bool joins_turn_before(const Event& event) {
  return std::holds_alternative<event::Fetch>(event) ||
         std::holds_alternative<event::ContentLoading>(event) ||
         std::holds_alternative<event::Steps>(event);
}

std::vector<Event> default_events(bool restored, std::vector<Step> during, std::vector<Step> then) {
  std::vector<Event> events{event::Starting{}, event::Fetch{}};
  if (restored) {
    events.push_back(event::Restore{});
  } else {
    events.push_back(event::Commit{});
    events.push_back(event::ContentLoading{});
  }
  if (!during.empty()) events.push_back(event::Steps{std::move(during)});
  events.push_back(event::Completed{});
  if (!then.empty()) events.push_back(event::Steps{std::move(then)});
  return events;
}

// A download: the response is fetched, and the runtime hands it to its download instead of
// committing it, so neither ContentLoading nor SourceChanged comes, and the navigation
// completes as aborted with no HTTP status (WebView2Feedback #2163, #5172), and only then is
// DownloadStarting raised (users report that order: #4417).
std::vector<Event> download_events() {
  return {event::Starting{}, event::Fetch{}, event::Completed{}, event::Download{}};
}

// Another application's scheme: NavigationStarting and NavigationCompleted are raised, the
// completion failed with ConnectionAborted, and neither SourceChanged nor ContentLoading
// comes, whether or not the launch is cancelled (ICoreWebView2_18
// add_LaunchingExternalUriScheme).
std::vector<Event> external_scheme_events() {
  return {event::Starting{}, event::ExternalScheme{}, event::Completed{}};
}

// A certificate the runtime cannot verify: NavigationCompleted reports the failure, then
// ServerCertificateErrorDetected comes (ICoreWebView2_14 add_ServerCertificateErrorDetected);
// the document's own events follow only where the request goes on past it.
std::vector<Event> certificate_error_events(std::vector<Step> then) {
  return {event::Starting{}, event::Fetch{},
          event::CertificateError{.plays_rest = true, .then = std::move(then)}};
}

Outcome unnamed_address_outcome() {
  return Outcome{NavigationResult{false, kHostNameNotResolved}, default_events(false, {}, {})};
}

Outcome external_scheme_outcome() {
  return Outcome{NavigationResult{false, kConnectionAborted}, external_scheme_events()};
}

base::Result<Scenario, std::string> parse_scenario(std::string_view json_text) {
  try {
    const json document = json::parse(json_text);
    Scenario scenario;
    scenario.version = document.value("version", scenario.version);
    const std::string controller = document.value("controller", "");
    if (controller != "" && controller != "fail" && controller != "close_window") {
      return base::Err("unknown controller outcome: " + controller);
    }
    scenario.controller_fails = controller == "fail";
    scenario.close_while_creating = controller == "close_window";
    for (const json& code : document.value("controller_failures", json::array())) {
      auto parsed = parse_hresult(code);
      if (!parsed) return base::Err(std::move(parsed).error());
      scenario.controller_failures.push_back(*parsed);
    }
    const std::string browser_exit = document.value("browser_exit", "");
    if (browser_exit != "" && browser_exit != "runtime_updated") {
      return base::Err("unknown browser exit: " + browser_exit);
    }
    scenario.runtime_updated_on_browser_exit = browser_exit == "runtime_updated";
    for (const char* field :
         {"give_up_after", "look_after", "browser_exit_lingers", "crash_error_page_after"}) {
      if (document.value(field, 0) < 0)
        return base::Err(std::string(field) + " cannot be negative");
    }
    scenario.give_up_after = document.value("give_up_after", 0);
    scenario.browser_exit_lingers =
        document.value("browser_exit_lingers", scenario.browser_exit_lingers);
    scenario.crash_error_page_after = document.value("crash_error_page_after", 0);
    scenario.look_after = document.value("look_after", 0);
    const json failing = document.value("failing_environments", json::object());
    for (const auto& [number, code] : failing.items()) {
      auto parsed = parse_hresult(code);
      if (!parsed) return base::Err(std::move(parsed).error());
      std::size_t used = 0;
      int environment = -1;
      try {
        environment = std::stoi(number, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != number.size() || environment < 0) {
        return base::Err("not an environment number: " + number);
      }
      scenario.failing_environments[environment] = *parsed;
    }
    for (const json& host : document.value("proceed_decisions", json::array())) {
      scenario.proceed_decisions.push_back(host.get<std::string>());
    }
    for (const json& entry : document.value("pages", json::array())) {
      Page page;
      page.uri = entry.at("uri").get<std::string>();
      for (const json& outcome : entry.value("outcomes", json::array({json::object()}))) {
        auto parsed = parse_outcome(outcome);
        if (!parsed) return base::Err(std::move(parsed).error());
        page.outcomes.push_back(std::move(parsed).value());
      }
      if (page.outcomes.empty()) return base::Err("page " + page.uri + " has no outcomes");
      scenario.pages.push_back(std::move(page));
    }
    return scenario;
  } catch (const json::exception& error) {
    return base::Err(std::string("the scenario is not valid: ") + error.what());
  }
}

}  // namespace webview2_standin
