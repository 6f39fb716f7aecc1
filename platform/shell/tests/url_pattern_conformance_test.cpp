// Runs the URL Pattern standard's own cases (data/urlpattern/urlpatterntestdata.json) over
// UrlPattern::parse and matching.
//
// What our patterns are is a subset: one absolute constructor string, no base address, no
// options, no regular-expression groups; and what we match is a parsed address, reporting
// only whether it matches. Within that, a case must pass in full: an error where the data
// says "error", each component's pattern string as expected_obj gives it (a component it
// leaves out is "*", or "" when exactly_empty_components names it), and match or no match
// for each input. Captured group values are never compared: the matcher exposes none.
//
// A case reaching past the subset is excused by one of the rules in `excuse_for`, after
// whatever of it is inside the subset has been checked; a pattern string that our API returns
// as written where the standard normalises it is excused only as listed in
// kWrittenComponents. Anything else that fails, fails the test, and so does a listed
// exception that no longer applies.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"
#include "url_pattern.h"
#include "url_pattern/tokenizer.h"

namespace shell {
namespace {

using nlohmann::json;
using C = UrlPattern::Component;

constexpr std::array<std::string_view, UrlPattern::kComponentCount> kComponentNames = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

// Component pattern strings that the standard gives in their normal form (groups without a
// modifier dissolved, fixed text canonicalised) and our API gives as written. The matcher
// compiles both forms alike; only the text handed back differs.
struct WrittenComponent {
  std::string_view pattern;
  C component;
  std::string_view as_written;
};
constexpr WrittenComponent kWrittenComponents[] = {
    {"https://example.com/{bar}\\?foo", C::kPathname, "/{bar}"},
    {"https://foo{\\:}bar@example.com", C::kUsername, "foo{\\:}bar"},
    {"http://[\\:\\:AB\\::num]/", C::kHostname, "[\\:\\:AB\\::num]"},
};

// URL_PATTERN_CONFORMANCE_DIR: platform/shell/tests/data/urlpattern, set by the build.
std::optional<json> load(const std::string& name) {
  const std::string path = std::string(URL_PATTERN_CONFORMANCE_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  // Under Wine a Unix path resolves against the current drive; Z: is the Unix root.
  if (!file && path.starts_with('/')) file.open("Z:" + path, std::ios::binary);
  if (!file) return std::nullopt;
  return json::parse(file);
}

std::string as_json(const json& value) { return value.dump(); }

// Why a case's pattern is outside the subset, or empty when it is inside.
std::string excuse_for(const json& pattern) {
  if (pattern.empty() || pattern.at(0).is_object()) return "dictionary init";
  if (pattern.size() > 1 && pattern.at(1).is_string()) return "base URL";
  if (pattern.size() > 1) return "options (ignoreCase)";
  return {};
}

struct CaseResult {
  std::string problem;  // empty: no fault found
  std::string excuse;   // empty: checked in full
};

class Checker {
 public:
  CaseResult check(const json& c) {
    CaseResult result;
    const json& pattern_args = c.at("pattern");
    result.excuse = excuse_for(pattern_args);
    if (!result.excuse.empty()) return result;
    const std::string text = pattern_args.at(0).get<std::string>();
    auto parsed = UrlPattern::parse(text);
    const json& expected_obj = c.at("expected_obj");
    if (expected_obj == "error") {
      if (parsed) result.problem = "parsed, want an error";
      return result;
    }
    if (!parsed) {
      if (parsed.error().find(url_pattern_detail::kRegexpRefusal) != std::string::npos) {
        result.excuse = "regular-expression group";
      } else {
        result.problem = "refused (" + parsed.error() + "), want it parsed";
      }
      return result;
    }
    result.problem += check_components(c, text, parsed.value());
    if (!c.contains("inputs")) return result;
    const json& inputs = c.at("inputs");
    for (const json& input : inputs) {
      if (!input.is_string()) {
        result.excuse = "input given as components";
        return result;
      }
    }
    result.problem += check_match(c, parsed.value());
    return result;
  }

  // Listed exceptions that no case used.
  std::vector<std::string> unused_exceptions() const {
    std::vector<std::string> unused;
    for (std::size_t i = 0; i < std::size(kWrittenComponents); ++i) {
      if (!used_.contains(i)) unused.push_back(std::string(kWrittenComponents[i].pattern));
    }
    return unused;
  }

 private:
  std::string check_components(const json& c, const std::string& text, const UrlPattern& pattern) {
    const json& expected_obj = c.at("expected_obj");
    std::set<std::string> exactly_empty;
    if (c.contains("exactly_empty_components")) {
      for (const json& name : c.at("exactly_empty_components")) exactly_empty.insert(name);
    }
    std::string problem;
    for (int i = 0; i < UrlPattern::kComponentCount; ++i) {
      const std::string name(kComponentNames[i]);
      std::string want = exactly_empty.contains(name) ? "" : "*";
      if (expected_obj.contains(name)) want = expected_obj.at(name).get<std::string>();
      const std::string& got = pattern.component(static_cast<C>(i));
      if (got == want) continue;
      if (listed_as_written(text, static_cast<C>(i), got)) continue;
      problem += name + " is " + as_json(got) + ", want " + as_json(want) + "; ";
    }
    return problem;
  }

  bool listed_as_written(std::string_view text, C component, std::string_view got) {
    for (std::size_t i = 0; i < std::size(kWrittenComponents); ++i) {
      const WrittenComponent& listed = kWrittenComponents[i];
      if (listed.pattern == text && listed.component == component && listed.as_written == got) {
        used_.insert(i);
        return true;
      }
    }
    return false;
  }

  // inputs: an address, and optionally the base it is resolved against.
  static std::string check_match(const json& c, const UrlPattern& pattern) {
    const json& inputs = c.at("inputs");
    const json& want = c.at("expected_match");
    std::optional<url::Url> base;
    if (inputs.size() > 1) {
      auto parsed_base = url::Url::parse(inputs.at(1).get<std::string>());
      if (!parsed_base) {
        return want == "error" ? "" : "input base does not parse, want a result";
      }
      base = std::move(parsed_base).value();
    }
    if (want == "error") return "matched without an error, want an error";
    auto address = url::Url::parse(inputs.at(0).get<std::string>(), base ? &*base : nullptr);
    const bool matched = address && pattern.matches(address.value());
    if (matched == !want.is_null()) return {};
    return matched ? "matches " + as_json(inputs) + ", want no match"
                   : "does not match " + as_json(inputs) + ", want a match";
  }

  std::set<std::size_t> used_;
};

TEST(UrlPatternConformance, UrlPatternTestData) {
  const auto cases = load("urlpatterntestdata.json");
  ASSERT_TRUE(cases) << "urlpatterntestdata.json not found in " URL_PATTERN_CONFORMANCE_DIR;
  Checker checker;
  int total = 0;
  int passed = 0;
  int excused = 0;
  std::map<std::string, int> by_reason;
  std::vector<std::string> failures;
  for (const json& c : *cases) {
    ++total;
    const CaseResult result = checker.check(c);
    if (!result.problem.empty()) {
      failures.push_back(as_json(c.at("pattern")) + " " +
                         (c.contains("inputs") ? as_json(c.at("inputs")) : "") + ": " +
                         result.problem);
    } else if (!result.excuse.empty()) {
      ++excused;
      ++by_reason[result.excuse];
    } else {
      ++passed;
    }
  }
  std::cout << "urlpatterntestdata.json: " << passed << " passed, " << excused << " excused (";
  const char* separator = "";
  for (const auto& [reason, count] : by_reason) {
    std::cout << separator << reason << ": " << count;
    separator = ", ";
  }
  std::cout << "), " << failures.size() << " failed, of " << total << "\n";
  for (const auto& line : failures) std::cout << "  FAIL " << line << "\n";

  EXPECT_GT(total, 300);
  EXPECT_GT(passed, 30);
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases failed";
  for (const std::string& unused : checker.unused_exceptions()) {
    ADD_FAILURE() << "listed as written but no longer needed: " << unused;
  }
}

}  // namespace
}  // namespace shell
