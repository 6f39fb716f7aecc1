// Runs the URL Standard's own conformance cases (urltestdata.json, toascii.json).
//
// Natively every case must pass. The Windows build takes IDNA from the system's
// IdnToAscii, whose tables and checks differ (and differ again under Wine); there a case
// may fail only if its host needs Unicode processing, i.e. contains non-ASCII text after
// percent-decoding. Every failure is listed either way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "url/idna.h"
#include "url/url.h"

namespace {

using nlohmann::json;

#if defined(_WIN32)
constexpr bool kSystemIdna = true;
#else
constexpr bool kSystemIdna = false;
#endif

// URL_CONFORMANCE_DIR: platform/url/tests/data, set by the build.
std::optional<json> load(const std::string& name) {
  const std::string path = std::string(URL_CONFORMANCE_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  // Under Wine a Unix path resolves against the current drive; Z: is the Unix root.
  if (!file && path.starts_with('/')) file.open("Z:" + path, std::ios::binary);
  if (!file) return std::nullopt;
  return json::parse(file);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text a URL string would hand to the host parser: after an optional scheme and any
// slashes, up to the path, without userinfo. Errs on the side of finding a host.
std::string host_text(std::string_view s) {
  std::size_t i = 0;
  if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
    std::size_t j = 1;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+' ||
                            s[j] == '-' || s[j] == '.')) {
      ++j;
    }
    if (j < s.size() && s[j] == ':') i = j + 1;
  }
  while (i < s.size() && (s[i] == '/' || s[i] == '\\')) ++i;
  const std::size_t end = std::min(s.find_first_of("/\\?#", i), s.size());
  std::string_view authority = s.substr(i, end - i);
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(authority);
}

// True when the host needs UTS 46 processing: non-ASCII after percent-decoding.
bool needs_idna(std::string_view url_text) {
  const std::string host = host_text(url_text);
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (static_cast<unsigned char>(host[i]) >= 0x80) return true;
    if (host[i] == '%' && i + 2 < host.size() && is_hex(host[i + 1]) && is_hex(host[i + 2]) &&
        std::stoi(host.substr(i + 1, 2), nullptr, 16) >= 0x80) {
      return true;
    }
  }
  return false;
}

std::string quoted(const std::string& s) { return json(s).dump(); }

struct Tally {
  int total = 0;
  int passed = 0;
  std::vector<std::string> failures;  // fail the test
  std::vector<std::string> excused;   // IDNA cases the system library gets wrong

  void record(const std::string& input, const std::string& problem, bool idna_dependent) {
    ++total;
    if (problem.empty()) {
      ++passed;
      return;
    }
    const std::string line = quoted(input) + ": " + problem;
    if (kSystemIdna && idna_dependent) {
      excused.push_back(line);
    } else {
      failures.push_back(line);
    }
  }

  void report(const std::string& name) const {
    std::cout << name << ": " << passed << " of " << total << " passed";
    if (!excused.empty()) std::cout << ", " << excused.size() << " IDNA cases excused";
    std::cout << "\n";
    for (const auto& line : failures) std::cout << "  FAIL " << line << "\n";
    for (const auto& line : excused) std::cout << "  IDNA " << line << "\n";
  }
};

std::string compare(const char* what, std::string_view got, const std::string& want) {
  if (got == want) return {};
  return std::string(what) + " is " + quoted(std::string(got)) + ", want " + quoted(want) + "; ";
}

std::string check_url_case(const json& c) {
  const std::string input = c.at("input").get<std::string>();
  std::optional<url::Url> base;
  if (c.contains("base") && c.at("base").is_string()) {
    auto parsed_base = url::Url::parse(c.at("base").get<std::string>());
    if (!parsed_base) {
      return c.value("failure", false) ? "" : "base failed to parse";
    }
    base = std::move(*parsed_base);
  }
  auto parsed = url::Url::parse(input, base ? &*base : nullptr);
  if (c.value("failure", false)) {
    return parsed ? "parsed as " + quoted(parsed->href()) + ", want failure" : "";
  }
  if (!parsed) return "failed (" + parsed.error().message + "), want " + quoted(c.at("href"));
  const url::Url& u = *parsed;
  std::string problem;
  problem += compare("href", u.href(), c.at("href"));
  problem += compare("protocol", u.protocol(), c.at("protocol"));
  problem += compare("username", u.username(), c.at("username"));
  problem += compare("password", u.password(), c.at("password"));
  problem += compare("host", u.host(), c.at("host"));
  problem += compare("hostname", u.hostname(), c.at("hostname"));
  problem += compare("port", u.port(), c.at("port"));
  problem += compare("pathname", u.pathname(), c.at("pathname"));
  problem += compare("search", u.search(), c.at("search"));
  problem += compare("hash", u.hash(), c.at("hash"));
  if (c.contains("origin")) problem += compare("origin", u.origin(), c.at("origin"));
  return problem;
}

std::string check_toascii_case(const json& c) {
  const std::string input = c.at("input").get<std::string>();
  auto parsed = url::Url::parse("https://" + input + "/x");
  if (c.at("output").is_null()) {
    return parsed ? "parsed with host " + quoted(std::string(parsed->hostname())) + ", want failure"
                  : "";
  }
  const std::string output = c.at("output").get<std::string>();
  if (!parsed) return "failed (" + parsed.error().message + "), want " + quoted(output);
  std::string problem;
  problem += compare("host", parsed->host(), output);
  problem += compare("hostname", parsed->hostname(), output);
  problem += compare("pathname", parsed->pathname(), "/x");
  problem += compare("href", parsed->href(), "https://" + output + "/x");
  return problem;
}

TEST(UrlConformance, UrlTestData) {
  const auto cases = load("urltestdata.json");
  ASSERT_TRUE(cases) << "urltestdata.json not found in " URL_CONFORMANCE_DIR;
  Tally tally;
  for (const json& c : *cases) {
    if (!c.is_object()) continue;  // strings are comments
    const std::string input = c.at("input").get<std::string>();
    const bool idna = needs_idna(input) || (c.contains("base") && c.at("base").is_string() &&
                                            needs_idna(c.at("base").get<std::string>()));
    tally.record(input, check_url_case(c), idna);
  }
  tally.report("urltestdata.json");
  EXPECT_GT(tally.total, 800);
  EXPECT_TRUE(tally.failures.empty()) << tally.failures.size() << " cases failed";
}

TEST(UrlConformance, ToAscii) {
  const auto cases = load("toascii.json");
  ASSERT_TRUE(cases) << "toascii.json not found in " URL_CONFORMANCE_DIR;
  Tally tally;
  for (const json& c : *cases) {
    if (!c.is_object()) continue;
    const std::string input = c.at("input").get<std::string>();
    tally.record(input, check_toascii_case(c), needs_idna(input));
  }
  tally.report("toascii.json");
  EXPECT_GT(tally.total, 80);
  EXPECT_TRUE(tally.failures.empty()) << tally.failures.size() << " cases failed";
}

}  // namespace
