/*
 * Builds a pattern of eight components from one address-like string and tests addresses against
 * it. Both parse functions go through build, which tokenizes leniently, splits the string, fills
 * in what it left out and compiles the components in order, the protocol early because it decides
 * how the pathname is compiled. An address matches when all eight components match.
 */
#include "url_pattern.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.h"
#include "url_pattern/constructor_string.h"
#include "url_pattern/tokenizer.h"

namespace shell {
namespace {

using url_pattern_detail::ComponentStrings;
using url_pattern_detail::kSpecialSchemes;
using url_pattern_detail::matches_special_scheme;
using url_pattern_detail::Policy;
using url_pattern_detail::SpecialScheme;

// Used in error messages; the order has to follow UrlPattern::Component, since build indexes it
// with the same counter as the component strings.
constexpr std::array<std::string_view, UrlPattern::kComponentCount> kComponentNames = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

// Accepts "[::1]", "{[::1]}" and "\[::1]"; the size test comes first because the second byte is
// read.
bool looks_like_ipv6(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  return hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[');
}

}  // namespace

base::Result<UrlPattern, std::string> UrlPattern::parse(std::string_view constructor_string) {
  return build(constructor_string, /*complete_for_grant=*/false);
}

base::Result<UrlPattern, std::string> UrlPattern::parse_grant(std::string_view constructor_string) {
  return build(constructor_string, /*complete_for_grant=*/true);
}

// With complete_for_grant set, an empty search or hash and a bare root path are widened to "*";
// otherwise they stay as written and match just that.
base::Result<UrlPattern, std::string> UrlPattern::build(std::string_view constructor_string,
                                                        bool complete_for_grant) {
  auto tokens = url_pattern_detail::tokenize(constructor_string, Policy::kLenient);
  if (!tokens) return base::Err{std::move(tokens).error()};
  auto split =
      url_pattern_detail::split_constructor_string(constructor_string, std::move(tokens).value());
  if (!split) return base::Err{std::move(split).error()};
  ComponentStrings strings = std::move(split).value();

  auto& protocol = strings[static_cast<int>(Component::kProtocol)];
  // Has to come before missing components are filled with "*", or a pattern without a scheme would
  // accept all schemes.
  if (!protocol) {
    return base::Err{std::string(
        "the pattern names no scheme; write an absolute address such as \"https://host/path\"")};
  }
  auto& search = strings[static_cast<int>(Component::kSearch)];
  auto& hash = strings[static_cast<int>(Component::kHash)];
  // The pattern is kept without its marker, "?q=*" becoming "q=*", because matching against a
  // url::Url strips the same character from the address.
  if (search && !search->empty() && search->front() == '?') search->erase(0, 1);
  if (hash && !hash->empty() && hash->front() == '#') hash->erase(0, 1);
  // From here on all the strings hold a value, so the dereferences below need no check.
  for (auto& component : strings) {
    if (!component) component = std::string("*");
  }
  auto& port = strings[static_cast<int>(Component::kPort)];
  // A default port is the same as none: "https" with "443" gets an empty port, while "8443" stays.
  // The comparison is on the literal text, so a protocol pattern such as "http{s}?" keeps its port
  // as written.
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (*protocol == special.scheme && !special.default_port.empty() &&
        *port == special.default_port) {
      port = std::string();
    }
  }
  auto& pathname = strings[static_cast<int>(Component::kPathname)];
  if (complete_for_grant) {
    if (search->empty()) search = std::string("*");
    if (hash->empty()) hash = std::string("*");
    if (pathname->empty() || *pathname == "/") pathname = std::string("*");
  }

  using E = PatternComponent::Encoding;
  struct Plan {
    E encoding;
    PatternComponent::Options options;
  };
  const std::string& hostname_text = *strings[static_cast<int>(Component::kHostname)];
  // Listed in component order, because the compile loop picks each plan by index.
  std::array<Plan, kComponentCount> plans = {{
      {E::kProtocol, {}},
      {E::kUsername, {}},
      {E::kPassword, {}},
      {looks_like_ipv6(hostname_text) ? E::kIpv6Hostname : E::kHostname, {'.', '\0'}},
      {E::kPort, {}},
      {E::kPathname, {'/', '/'}},  // settled below, once the protocol is known
      {E::kSearch, {}},
      {E::kHash, {}},
  }};
  std::vector<PatternComponent> components;
  components.reserve(kComponentCount);
  for (int i = 0; i < kComponentCount; ++i) {
    // Reads the compiled protocol, so the protocol must come before the pathname in component
    // order.
    if (i == static_cast<int>(Component::kPathname) &&
        !matches_special_scheme(components[static_cast<int>(Component::kProtocol)])) {
      plans[i] = {E::kOpaquePathname, {}};  // no "/" segments outside special schemes
    }
    const std::string& text = *strings[i];
    auto compiled = PatternComponent::compile(text, plans[i].encoding, plans[i].options);
    // The first component that fails ends the build, and the message names it and quotes its text.
    if (!compiled) {
      return base::Err{std::string(kComponentNames[i]) + " \"" + text +
                       "\": " + std::move(compiled).error()};
    }
    components.push_back(std::move(compiled).value());
  }
  return UrlPattern(std::move(components));
}

// Expects the scheme without ":", and the search and hash without "?" and "#", as the url::Url
// overload prepares them. The values must be listed in component order, since they are paired with
// components_ by index.
bool UrlPattern::matches(const UrlParts& parts) const {
  const std::array<std::string_view, kComponentCount> values = {
      parts.protocol, parts.username, parts.password, parts.hostname,
      parts.port,     parts.pathname, parts.search,   parts.hash};
  for (int i = 0; i < kComponentCount; ++i) {
    if (!components_[i].matches(values[i])) return false;
  }
  return true;
}

bool UrlPattern::matches(const url::Url& url) const {
  // Held as values: the getters may hand back temporaries.
  const std::string protocol(url.protocol());
  const std::string username(url.username());
  const std::string password(url.password());
  const std::string hostname(url.hostname());
  const std::string port(url.port());
  const std::string pathname(url.pathname());
  const std::string search(url.search());
  const std::string hash(url.hash());
  auto strip_front = [](std::string_view text, char c) {
    return (!text.empty() && text.front() == c) ? text.substr(1) : text;
  };
  std::string_view scheme = protocol;
  // Turns "https:" into "https", the form in which the protocol pattern is written.
  if (!scheme.empty() && scheme.back() == ':') scheme.remove_suffix(1);
  return matches(UrlParts{scheme, username, password, hostname, port, pathname,
                          strip_front(search, '?'), strip_front(hash, '#')});
}

}  // namespace shell
