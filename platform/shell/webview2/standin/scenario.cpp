#include "scenario.h"

#include <nlohmann/json.hpp>

namespace webview2_standin {
namespace {

using nlohmann::json;

constexpr std::int32_t kCannotConnect = 12;
constexpr std::int32_t kCertificateIsInvalid = 5;

base::Result<Step, std::string> parse_step(const json& entry) {
  Step step;
  if (entry.contains("message")) {
    step.kind = Step::Kind::kMessage;
    step.text = entry.at("message").get<std::string>();
    if (!json::accept(step.text)) return base::Err("a scripted message is not JSON: " + step.text);
    step.source = entry.value("source", "");
    step.frame = entry.value("frame", false);
  } else if (entry.contains("process_failed")) {
    step.kind = Step::Kind::kProcessFailed;
    const std::string kind = entry.at("process_failed").get<std::string>();
    if (kind == "browser_exited") {
      step.process_failed_kind = 0;
    } else if (kind == "render_exited") {
      step.process_failed_kind = 1;
    } else if (kind == "render_unresponsive") {
      step.process_failed_kind = 2;
    } else {
      return base::Err("unknown process failure: " + kind);
    }
  } else if (entry.contains("navigate")) {
    step.kind = Step::Kind::kNavigate;
    step.text = entry.at("navigate").get<std::string>();
  } else if (entry.contains("request")) {
    step.kind = Step::Kind::kRequest;
    step.text = entry.at("request").get<std::string>();
  } else if (entry.contains("resize")) {
    step.kind = Step::Kind::kResize;
    step.width = entry.at("resize").at("width").get<std::int32_t>();
    step.height = entry.at("resize").at("height").get<std::int32_t>();
  } else if (entry.contains("inspect_window")) {
    step.kind = Step::Kind::kInspectWindow;
  } else if (entry.contains("close_window")) {
    step.kind = Step::Kind::kCloseWindow;
  } else if (entry.contains("end_session")) {
    step.kind = Step::Kind::kEndSession;
  } else if (entry.contains("wait")) {
    step.kind = Step::Kind::kWait;
    step.milliseconds = entry.at("wait").get<std::int32_t>();
    if (step.milliseconds < 0) return base::Err("a wait cannot be negative");
  } else if (entry.contains("key")) {
    step.kind = Step::Kind::kKey;
    step.text = entry.at("key").get<std::string>();
    if (step.text != "F5" &&
        !(step.text.size() == 1 && step.text[0] >= 'A' && step.text[0] <= 'Z')) {
      return base::Err("unknown key: " + step.text);
    }
    step.control = entry.value("ctrl", false);
  } else {
    return base::Err("unknown step: " + entry.dump());
  }
  return step;
}

base::Result<Outcome, std::string> parse_outcome(const json& entry) {
  Outcome outcome;
  const std::string result = entry.value("result", "success");
  if (result == "success") {
    outcome.result = Outcome::Result::kSuccess;
    outcome.restored = entry.value("restored", false);
  } else if (result == "network_error") {
    outcome.result = Outcome::Result::kNetworkError;
    outcome.status = entry.value("status", kCannotConnect);
  } else if (result == "certificate_error") {
    outcome.result = Outcome::Result::kCertificateError;
    outcome.status = entry.value("status", kCertificateIsInvalid);
  } else {
    return base::Err("unknown navigation result: " + result);
  }
  for (const auto& [name, steps] :
       {std::pair{"during", &outcome.during}, std::pair{"then", &outcome.then}}) {
    for (const json& step : entry.value(name, json::array())) {
      auto parsed = parse_step(step);
      if (!parsed) return base::Err(std::move(parsed).error());
      steps->push_back(std::move(parsed).value());
    }
  }
  return outcome;
}

}  // namespace

base::Result<Scenario, std::string> parse_scenario(std::string_view json_text) {
  try {
    const json document = json::parse(json_text);
    Scenario scenario;
    scenario.version = document.value("version", scenario.version);
    const std::string controller = document.value("controller", "");
    if (controller != "" && controller != "fail") {
      return base::Err("unknown controller outcome: " + controller);
    }
    scenario.controller_fails = controller == "fail";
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
