// Runs the URL Pattern standard's own cases (data/urlpattern/urlpatterntestdata.json) over
// our constructor-string parser and matcher.
//
// What our patterns are is a subset: an absolute constructor string without a base address
// or options, or (through PatternComponent) one component's pattern, and no
// regular-expression groups; what we match is an address's components, reporting only
// whether they match. Within that, a case must pass in full:
//   - a constructor string: an error where the data says "error"; each component's pattern
//     string as expected_obj gives it (a component it leaves out is "*", or "" when
//     exactly_empty_components names it); match or no match for each input;
//   - a dictionary init: each component compiled on its own as the standard's table says
//     (an error where the data says "error"), then match or no match for each input; the
//     standard's normal form of the pattern strings is not compared, since a component
//     hands back the text it was given.
// An input is an address (and its base), parsed by our URL parser, or components already in
// their canonical form. Captured group values are never compared: the matcher exposes none.
//
// A case reaching past the subset is excused by one of the rules below (excuse_for,
// refusal_by_design, has_non_ascii_group_name, has_dot_segment, read_inputs), after whatever
// of it is inside the subset has been checked; a pattern string that our API returns as
// written where the standard normalises it is excused only as listed in kWrittenComponents.
// Anything else that fails, fails the test, and so does a listed exception no longer used.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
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
#include "url_pattern/constructor_string.h"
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
  if (pattern.size() > 1 && pattern.at(1).is_string()) return "base URL";
  if (pattern.size() > 1) return "options (ignoreCase)";
  if (!pattern.empty() && pattern.at(0).is_object()) {
    if (pattern.at(0).contains("baseURL")) return "base URL";
    if (pattern.at(0).contains("ignoreCase")) return "options (ignoreCase)";
  }
  return {};
}

// Why our compiler refuses a pattern the standard accepts, where that is by design; empty
// when it is not (a fault).
std::string refusal_by_design(std::string_view text, const std::string& error) {
  if (error.find(url_pattern_detail::kRegexpRefusal) != std::string::npos) {
    return "regular-expression group";
  }
  // Host names are written in their ASCII form: no Unicode tables in the matcher.
  if (error.find("write host names in their ASCII") != std::string::npos) {
    return "non-ASCII host name";
  }
  // A host name or port with characters that the URL parser would cut it at, strip, or keep
  // as they are ("bad#hostname" read as "bad", "80 " as "80") is refused: a grant means what
  // it says or nothing.
  if (error.find("is not valid in a host name") != std::string::npos &&
      text.find_first_of("#/%\t\n\r") != std::string_view::npos) {
    return "host name the standard would cut or strip";
  }
  if (error.find("is not a port number") != std::string::npos && !text.empty() && text[0] >= '0' &&
      text[0] <= '9') {
    return "port with text after its digits";
  }
  return {};
}

// Dot segments in a pattern's path are kept as written, so such a path matches no parsed
// address (whose path never holds them); the standard resolves them within each stretch of
// fixed text, which around groups would make "/app/:x/../y" mean "/app/:x/y".
bool has_dot_segment(std::string_view path) {
  for (const std::string_view segment : {"/./", "/../"}) {
    if (path.find(segment) != std::string_view::npos) return true;
  }
  return path.ends_with("/.") || path.ends_with("/..");
}

// Group names are ASCII identifiers here (no Unicode tables in the matcher): a name that
// runs on into a non-ASCII character ends before it.
bool has_non_ascii_group_name(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':') continue;
    std::size_t j = i + 1;
    while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) ||
                               text[j] == '_' || text[j] == '$')) {
      ++j;
    }
    if (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) return true;
  }
  return false;
}

// How the standard compiles each component of a pattern given component by component:
// the encoding of its fixed text, and the delimiter and prefix of its groups.
struct Plan {
  PatternComponent::Encoding encoding;
  PatternComponent::Options options;
};
Plan plan_for(C component, std::string_view text, bool special_protocol) {
  using E = PatternComponent::Encoding;
  switch (component) {
    case C::kProtocol:
      return {E::kProtocol, {}};
    case C::kUsername:
      return {E::kUsername, {}};
    case C::kPassword:
      return {E::kPassword, {}};
    case C::kHostname: {
      const bool ipv6 = text.starts_with('[') || text.starts_with("{[") || text.starts_with("\\[");
      return {ipv6 ? E::kIpv6Hostname : E::kHostname, {'.', '\0'}};
    }
    case C::kPort:
      return {E::kPort, {}};
    case C::kPathname:
      return special_protocol ? Plan{E::kPathname, {'/', '/'}} : Plan{E::kOpaquePathname, {}};
    case C::kSearch:
      return {E::kSearch, {}};
    case C::kHash:
      return {E::kHash, {}};
  }
  return {E::kPathname, {}};
}

std::string_view default_port(std::string_view scheme) {
  for (const auto& special : url_pattern_detail::kSpecialSchemes) {
    if (special.scheme == scheme) return special.default_port;
  }
  return {};
}

bool printable_ascii(std::string_view value, std::string_view also_excluded) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || also_excluded.find(ch) != std::string_view::npos) return false;
  }
  return true;
}

// An input's pathname as the standard canonicalises it where the scheme is special or not
// given: as the URL parser writes the path of a special-scheme address ("/a/./b" is "/a/b",
// "{" is "%7B"), a path without its leading "/" read after "/-" and given back without it.
std::optional<std::string> canonical_pathname(const std::string& value,
                                              const std::string& protocol) {
  if (!protocol.empty() && default_port(protocol).empty() && protocol != "file") {
    // Opaque: only controls and non-ASCII would be percent-encoded.
    for (const char ch : value) {
      if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) {
        return std::nullopt;
      }
    }
    return value;
  }
  const bool leading_slash = value.starts_with('/');
  const auto parsed = url::Url::parse("https://h" + std::string(leading_slash ? "" : "/-") + value);
  if (!parsed) return std::nullopt;
  std::string path(parsed->pathname());
  if (!leading_slash) {
    if (!path.starts_with("/-")) return std::nullopt;
    path.erase(0, 2);
  }
  return path;
}

// No controls, no space: the URL parser would strip some of them where the standard's
// canonicalisation keeps them.
bool no_controls_or_space(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A component value given as is (an input dictionary) as the standard canonicalises it, by
// our URL parser writing it into an address of a special scheme, where that gives the same;
// nothing where it might not.
std::optional<std::string> canonical_input(C component, const std::string& value,
                                           const std::string& protocol) {
  if (value.empty()) return value;
  switch (component) {
    case C::kProtocol: {
      if (!printable_ascii(value, "")) return std::nullopt;
      const auto parsed = url::Url::parse(value + "://h/");
      if (!parsed || parsed->scheme() != value) return std::nullopt;
      return value;
    }
    case C::kUsername:
    case C::kPassword: {
      // Without the characters that would end the userinfo or split it.
      if (!no_controls_or_space(value) || value.find_first_of("/?#@[]\\") != std::string::npos ||
          (component == C::kUsername && value.find(':') != std::string::npos)) {
        return std::nullopt;
      }
      const bool user = component == C::kUsername;
      const auto parsed =
          url::Url::parse(user ? "https://" + value + "@h/" : "https://u:" + value + "@h/");
      if (!parsed) return std::nullopt;
      return std::string(user ? parsed->username() : parsed->password());
    }
    case C::kHostname: {
      // Only a host name already canonical: IDNA is the URL parser's concern, tested there.
      const auto parsed = url::Url::parse("https://" + value + "/");
      if (!printable_ascii(value, "") || !parsed || parsed->hostname() != value)
        return std::nullopt;
      return value;
    }
    case C::kPort:
      if (value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos &&
          (value == "0" || value[0] != '0') && std::stoi(value) <= 65535) {
        return value;
      }
      return std::nullopt;
    case C::kPathname:
      return canonical_pathname(value, protocol);
    case C::kSearch: {
      // "'" is percent-encoded in a special scheme's query only.
      if (!no_controls_or_space(value) || value.find_first_of("#'") != std::string::npos) {
        return std::nullopt;
      }
      const auto parsed = url::Url::parse("https://h/?" + value);
      if (!parsed) return std::nullopt;
      return std::string(parsed->search().substr(1));
    }
    case C::kHash: {
      if (!no_controls_or_space(value)) return std::nullopt;
      const auto parsed = url::Url::parse("https://h/#" + value);
      if (!parsed) return std::nullopt;
      return std::string(parsed->hash().substr(1));
    }
  }
  return std::nullopt;
}

struct CaseResult {
  std::string problem;        // empty: no fault found
  std::string excuse;         // empty: checked in full
  bool by_component = false;  // a dictionary init, checked component by component
};

using Values = std::array<std::string, UrlPattern::kComponentCount>;

// What one case's inputs give to match: the component values, or that the standard's call
// has no result to compare (an error or no match, in `outcome`), or why they are excused.
struct Inputs {
  std::optional<Values> values;
  json outcome;  // without values: "error", or null for no match
  std::string excuse;
};

// inputs: an address and optionally the base it is resolved against, or the components
// of one (an absent component is empty).
Inputs read_inputs(const json& inputs) {
  Inputs out;
  if (inputs.at(0).is_object()) {
    const json& given = inputs.at(0);
    if (inputs.size() > 1) {  // a base beside components
      out.outcome = "error";
      return out;
    }
    if (given.contains("baseURL")) {
      out.excuse = "base URL";
      return out;
    }
    Values values;
    for (int i = 0; i < UrlPattern::kComponentCount; ++i) {
      const std::string name(kComponentNames[i]);
      values[i] = given.contains(name) ? given.at(name).get<std::string>() : "";
    }
    std::string& protocol = values[static_cast<int>(C::kProtocol)];
    std::string& search = values[static_cast<int>(C::kSearch)];
    std::string& hash = values[static_cast<int>(C::kHash)];
    if (protocol.ends_with(':')) protocol.pop_back();
    if (search.starts_with('?')) search.erase(0, 1);
    if (hash.starts_with('#')) hash.erase(0, 1);
    for (int i = 0; i < UrlPattern::kComponentCount; ++i) {
      auto canonical = canonical_input(static_cast<C>(i), values[i], protocol);
      if (!canonical) {
        out.excuse = "input given as components, not canonicalised here";
        return out;
      }
      values[i] = std::move(*canonical);
    }
    std::string& port = values[static_cast<int>(C::kPort)];
    if (!default_port(protocol).empty() && port == default_port(protocol)) port.clear();
    out.values = std::move(values);
    return out;
  }
  std::optional<url::Url> base;
  if (inputs.size() > 1) {
    auto parsed_base = url::Url::parse(inputs.at(1).get<std::string>());
    if (!parsed_base) return out;  // no match
    base = std::move(parsed_base).value();
  }
  auto address = url::Url::parse(inputs.at(0).get<std::string>(), base ? &*base : nullptr);
  if (!address) return out;  // no match
  const url::Url& u = address.value();
  Values values = {std::string(u.protocol()), std::string(u.username()), std::string(u.password()),
                   std::string(u.hostname()), std::string(u.port()),     std::string(u.pathname()),
                   std::string(u.search()),   std::string(u.hash())};
  values[static_cast<int>(C::kProtocol)].pop_back();  // ":"
  std::string& search = values[static_cast<int>(C::kSearch)];
  std::string& hash = values[static_cast<int>(C::kHash)];
  if (search.starts_with('?')) search.erase(0, 1);
  if (hash.starts_with('#')) hash.erase(0, 1);
  out.values = std::move(values);
  return out;
}

// Match or no match of the case's inputs under `matches`, as expected_match says: null for
// no match, "error" for an error, an object for a match. Leaves `result` as it is when
// there are no inputs.
template <class Matches>
void check_inputs(const json& c, Matches matches, CaseResult& result) {
  if (!c.contains("inputs") || c.at("inputs").empty()) return;
  const json& inputs = c.at("inputs");
  const json& want = c.at("expected_match");
  const Inputs read = read_inputs(inputs);
  if (!read.excuse.empty()) {
    result.excuse = read.excuse;
    return;
  }
  if (!read.values) {
    if (want != read.outcome) {
      result.problem += (read.outcome.is_null() ? std::string("no match") : "an error") + " for " +
                        as_json(inputs) + ", want " + as_json(want) + "; ";
    }
    return;
  }
  if (want == "error") {
    result.problem += "matched " + as_json(inputs) + " without an error, want one; ";
    return;
  }
  const bool matched = matches(*read.values);
  if (matched == !want.is_null()) return;
  result.problem += (matched ? "matches " : "does not match ") + as_json(inputs) +
                    (matched ? ", want no match; " : ", want a match; ");
}

class Checker {
 public:
  CaseResult check(const json& c) {
    CaseResult result;
    const json& pattern_args = c.at("pattern");
    result.excuse = excuse_for(pattern_args);
    if (!result.excuse.empty()) return result;
    if (pattern_args.empty() || pattern_args.at(0).is_object()) {
      return check_dictionary(c, pattern_args.empty() ? json::object() : pattern_args.at(0));
    }
    const std::string text = pattern_args.at(0).get<std::string>();
    if (has_non_ascii_group_name(text)) {
      result.excuse = "non-ASCII group name";
      return result;
    }
    auto parsed = UrlPattern::parse(text);
    if (c.at("expected_obj") == "error") {
      if (parsed) result.problem = "parsed, want an error";
      return result;
    }
    if (!parsed) {
      result.excuse = refusal_by_design(text, parsed.error());
      if (result.excuse.empty()) {
        result.problem = "refused (" + parsed.error() + "), want it parsed";
      }
      return result;
    }
    const UrlPattern& pattern = parsed.value();
    result.problem += check_components(c, text, pattern);
    check_inputs(
        c,
        [&](const Values& v) {
          return pattern.matches(UrlParts{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
        },
        result);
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
  // A pattern given component by component has no constructor string to split: each
  // component compiles on its own, as the standard's table says. The pattern strings
  // handed back are the ones given; the standard's normal form of them is not compared.
  static CaseResult check_dictionary(const json& c, const json& init) {
    CaseResult result;
    result.by_component = true;
    Values texts;
    for (int i = 0; i < UrlPattern::kComponentCount; ++i) {
      const std::string name(kComponentNames[i]);
      texts[i] = init.contains(name) ? init.at(name).get<std::string>() : "*";
      if (has_non_ascii_group_name(texts[i])) {
        result.excuse = "non-ASCII group name";
        return result;
      }
    }
    if (has_dot_segment(texts[static_cast<int>(C::kPathname)])) {
      result.excuse = "dot segments in a pattern's path";
      return result;
    }
    std::string& protocol = texts[static_cast<int>(C::kProtocol)];
    std::string& search = texts[static_cast<int>(C::kSearch)];
    std::string& hash = texts[static_cast<int>(C::kHash)];
    if (protocol.ends_with(':')) protocol.pop_back();
    if (search.starts_with('?')) search.erase(0, 1);
    if (hash.starts_with('#')) hash.erase(0, 1);
    std::string& port = texts[static_cast<int>(C::kPort)];
    if (!default_port(protocol).empty() && port == default_port(protocol)) port.clear();

    const bool want_error = c.contains("expected_obj") && c.at("expected_obj") == "error";
    std::vector<PatternComponent> components;
    bool special = false;
    for (int i = 0; i < UrlPattern::kComponentCount; ++i) {
      const C component = static_cast<C>(i);
      const Plan plan = plan_for(component, texts[i], special);
      auto compiled = PatternComponent::compile(texts[i], plan.encoding, plan.options);
      if (!compiled) {
        if (!want_error) {
          result.excuse = refusal_by_design(texts[i], compiled.error());
          if (result.excuse.empty()) {
            result.problem = std::string(kComponentNames[i]) + " refused (" + compiled.error() +
                             "), want it compiled";
          }
        }
        return result;
      }
      if (component == C::kProtocol) {
        special = url_pattern_detail::matches_special_scheme(compiled.value());
      }
      components.push_back(std::move(compiled).value());
    }
    if (want_error) {
      result.problem = "compiled, want an error";
      return result;
    }
    check_inputs(
        c,
        [&](const Values& values) {
          for (int i = 0; i < UrlPattern::kComponentCount; ++i) {
            if (!components[i].matches(values[i])) return false;
          }
          return true;
        },
        result);
    return result;
  }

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

  std::set<std::size_t> used_;
};

TEST(UrlPatternConformance, UrlPatternTestData) {
  const auto cases = load("urlpatterntestdata.json");
  ASSERT_TRUE(cases) << "urlpatterntestdata.json not found in " URL_PATTERN_CONFORMANCE_DIR;
  Checker checker;
  int total = 0;
  int as_strings = 0;
  int by_component = 0;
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
      ++(result.by_component ? by_component : as_strings);
    }
  }
  std::cout << "urlpatterntestdata.json: " << as_strings + by_component << " passed (" << as_strings
            << " constructor strings, " << by_component
            << " dictionary inits component by component), " << excused << " excused (";
  const char* separator = "";
  for (const auto& [reason, count] : by_reason) {
    std::cout << separator << reason << ": " << count;
    separator = ", ";
  }
  std::cout << "), " << failures.size() << " failed, of " << total << "\n";
  for (const auto& line : failures) std::cout << "  FAIL " << line << "\n";

  EXPECT_GT(total, 300);
  EXPECT_GT(as_strings, 30);
  EXPECT_GT(by_component, 100);
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases failed";
  for (const std::string& unused : checker.unused_exceptions()) {
    ADD_FAILURE() << "listed as written but no longer needed: " << unused;
  }
}

}  // namespace
}  // namespace shell
