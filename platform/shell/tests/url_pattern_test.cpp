#include "url_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "url/url.h"

namespace shell {
namespace {

using C = UrlPattern::Component;

constexpr std::string_view kGrant = "https://lumivarden.fr/app/*";

struct Split {
  std::string_view input;
  std::string_view protocol, username, password, hostname, port, pathname, search, hash;
};

void expect_split(const UrlPattern& pattern, const Split& want) {
  EXPECT_EQ(pattern.component(C::kProtocol), want.protocol);
  EXPECT_EQ(pattern.component(C::kUsername), want.username);
  EXPECT_EQ(pattern.component(C::kPassword), want.password);
  EXPECT_EQ(pattern.component(C::kHostname), want.hostname);
  EXPECT_EQ(pattern.component(C::kPort), want.port);
  EXPECT_EQ(pattern.component(C::kPathname), want.pathname);
  EXPECT_EQ(pattern.component(C::kSearch), want.search);
  EXPECT_EQ(pattern.component(C::kHash), want.hash);
}

// How constructor strings split into components, before any grant completion: unnamed
// username and password are wildcards, a host without a port means the default port, and
// the path/search/hash that follow a named component default as the state changes say.
TEST(UrlPatternParse, SplitsConstructorStrings) {
  const Split cases[] = {
      {kGrant, "https", "*", "*", "lumivarden.fr", "", "/app/*", "*", "*"},
      {"https://lumivarden.fr", "https", "*", "*", "lumivarden.fr", "", "*", "*", "*"},
      {"https://lumivarden.fr/", "https", "*", "*", "lumivarden.fr", "", "/", "*", "*"},
      {"https://lumivarden.fr?q", "https", "*", "*", "lumivarden.fr", "", "/", "q", "*"},
      {"https://lumivarden.fr/app#top", "https", "*", "*", "lumivarden.fr", "", "/app", "", "top"},
      {"https://u\\:p@lumivarden.fr:8443/a", "https", "u", "p", "lumivarden.fr", "8443", "/a", "*",
       "*"},
      // Unescaped, ":p" is a named group of the username, not the password separator.
      {"https://u:p@lumivarden.fr/", "https", "u:p", "*", "lumivarden.fr", "", "/", "*", "*"},
      {"https://lumivarden.fr:443/", "https", "*", "*", "lumivarden.fr", "", "/", "*", "*"},
      {"http://lumivarden.fr:80/", "http", "*", "*", "lumivarden.fr", "", "/", "*", "*"},
      {"https://lumivarden.fr:*/app/*", "https", "*", "*", "lumivarden.fr", "*", "/app/*", "*",
       "*"},
      {"http{s}?://*.lumivarden.fr/*", "http{s}?", "*", "*", "*.lumivarden.fr", "", "/*", "*", "*"},
      {"https://[\\:\\:1]:8080/x", "https", "*", "*", "[\\:\\:1]", "8080", "/x", "*", "*"},
      {"data\\:text/plain,*", "data", "*", "*", "", "", "text/plain,*", "*", "*"},
      {"https://lumivarden.fr/:id?x=1", "https", "*", "*", "lumivarden.fr", "", "/:id?x=1", "*",
       "*"},
      {"https://lumivarden.fr/a?x=1", "https", "*", "*", "lumivarden.fr", "", "/a", "x=1", "*"},
  };
  for (const Split& c : cases) {
    SCOPED_TRACE(c.input);
    auto pattern = UrlPattern::parse(c.input);
    ASSERT_TRUE(pattern) << pattern.error();
    expect_split(pattern.value(), c);
  }
}

TEST(UrlPatternParse, GrantCompletionWildcardsEmptySearchHashAndRootPath) {
  const Split cases[] = {
      {kGrant, "https", "*", "*", "lumivarden.fr", "", "/app/*", "*", "*"},
      {"https://lumivarden.fr/", "https", "*", "*", "lumivarden.fr", "", "*", "*", "*"},
      {"https://lumivarden.fr?q", "https", "*", "*", "lumivarden.fr", "", "*", "q", "*"},
      {"https://lumivarden.fr/app#top", "https", "*", "*", "lumivarden.fr", "", "/app", "*", "top"},
      {"https://lumivarden.fr/app?#", "https", "*", "*", "lumivarden.fr", "", "/app", "*", "*"},
  };
  for (const Split& c : cases) {
    SCOPED_TRACE(c.input);
    auto pattern = UrlPattern::parse_grant(c.input);
    ASSERT_TRUE(pattern) << pattern.error();
    expect_split(pattern.value(), c);
  }
}

TEST(UrlPatternParse, RefusesMalformedPatterns) {
  const std::string_view cases[] = {
      "https://lumivarden.fr/app/{",      // unbalanced "{"
      "https://lumivarden.fr/app/{a",     // unbalanced "{" with text
      "https://lumivarden.fr/app/}",      // "}" closing nothing
      "https://lumivarden.fr/{a{b}}",     // nested groups
      "https://lumivarden.fr/:id(\\d+)",  // regular-expression group
      "https://lumivarden.fr/(app)",      // unnamed regular-expression group
      "https://lumivarden.fr/(app",       // unterminated one
      "https://lumivarden.fr/app\\",      // backslash escaping nothing
      "https://lumivarden.fr/app/:",      // ":" without a name
      "https://lumivarden.fr/:a/:a",      // duplicate group name
      "https://lumivarden.fr/a/+",        // modifier with nothing before it
      "/app/*",                           // relative: no scheme
      "1https://lumivarden.fr/",          // not a scheme
      "https://lumivarden.fr:99999/",     // port out of range
      "https://lumivarden.fr:8x/",        // port not a number
      "https://lumi^varden.fr/",          // forbidden host character
      "https://caf\xC3\xA9.fr/",          // host not in its ASCII form
      "https://[\\:\\:g]/",               // not an IPv6 address
      "https://[::1]/",                   // ":" of IPv6 must be escaped in a pattern
  };
  for (std::string_view input : cases) {
    auto pattern = UrlPattern::parse(input);
    EXPECT_FALSE(pattern) << input << " parsed";
    if (!pattern) {
      EXPECT_FALSE(pattern.error().empty()) << input;
    }
  }
  auto regexp = UrlPattern::parse("https://lumivarden.fr/:id(\\d+)");
  ASSERT_FALSE(regexp);
  EXPECT_NE(regexp.error().find("regular-expression"), std::string::npos) << regexp.error();
  EXPECT_NE(regexp.error().find("pathname"), std::string::npos) << regexp.error();
}

struct MatchCase {
  std::string_view url;
  bool admitted;
};

// The grant of the application: what the completed "https://lumivarden.fr/app/*" covers.
TEST(UrlPatternMatch, ApplicationGrant) {
  auto pattern = UrlPattern::parse_grant(kGrant);
  ASSERT_TRUE(pattern) << pattern.error();
  const MatchCase cases[] = {
      {"https://lumivarden.fr/app/", true},
      {"https://lumivarden.fr/app/orders/42/edit", true},
      {"https://lumivarden.fr/app/?tab=printers", true},
      {"https://lumivarden.fr/app/#receipt", true},
      {"https://lumivarden.fr/app/x?y=1#z", true},
      {"https://LumiVarden.FR/app/", true},            // the URL parser lower-cases hosts
      {"https://lumivarden.fr:443/app/", true},        // the default port is no port
      {"https://user:pass@lumivarden.fr/app/", true},  // credentials are not constrained
      // The standard reads a host without a port as the default port only.
      {"https://lumivarden.fr:8443/app/", false},
      {"https://lumivarden.fr/app", false},
      {"https://lumivarden.fr/apps", false},
      {"https://lumivarden.fr/APP/", false},
      {"https://lumivarden.fr/", false},
      {"https://lumivarden.fr/app/../admin", false},      // resolved to /admin by the parser
      {"https://lumivarden.fr/app/%2e%2E/admin", false},  // so is this
      {"http://lumivarden.fr/app/", false},
      {"wss://lumivarden.fr/app/", false},
      {"https://evil.fr/app/", false},
      {"https://www.lumivarden.fr/app/", false},
      {"https://lumivarden.fr./app/", false},
      {"https://lumivarden.fr.evil.fr/app/", false},
      {"https://evil.fr/app/?https://lumivarden.fr/app/", false},
      {"https://evil.fr/lumivarden.fr/app/", false},
  };
  for (const MatchCase& c : cases) {
    auto url = url::Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(pattern.value().matches(url.value()), c.admitted) << c.url;
  }
}

TEST(UrlPatternMatch, ExplicitPortWildcardAndAlternativeSchemes) {
  auto any_port = UrlPattern::parse_grant("https://lumivarden.fr:*/app/*");
  auto both = UrlPattern::parse_grant("http{s}?://lumivarden.fr/app/*");
  auto subdomains = UrlPattern::parse_grant("https://*.lumivarden.fr/*");
  ASSERT_TRUE(any_port && both && subdomains);
  auto url = [](std::string_view text) { return url::Url::parse(text).value(); };
  EXPECT_TRUE(any_port.value().matches(url("https://lumivarden.fr:8443/app/x")));
  EXPECT_TRUE(any_port.value().matches(url("https://lumivarden.fr/app/x")));
  EXPECT_TRUE(both.value().matches(url("http://lumivarden.fr/app/")));
  EXPECT_TRUE(both.value().matches(url("https://lumivarden.fr/app/")));
  EXPECT_FALSE(both.value().matches(url("httpss://lumivarden.fr/app/")));
  EXPECT_TRUE(subdomains.value().matches(url("https://a.b.lumivarden.fr/")));
  EXPECT_FALSE(subdomains.value().matches(url("https://lumivarden.fr/")));
  EXPECT_FALSE(subdomains.value().matches(url("https://evillumivarden.fr/")));

  auto loopback = UrlPattern::parse_grant("http://[\\:\\:1]:*/*");
  ASSERT_TRUE(loopback) << loopback.error();
  EXPECT_TRUE(loopback.value().matches(url("http://[::1]:8080/x")));
  EXPECT_FALSE(loopback.value().matches(url("http://[::2]:8080/x")));
}

struct ComponentCase {
  std::string_view pattern;
  PatternComponent::Encoding encoding;
  PatternComponent::Options options;
  std::string_view value;
  bool matches;
};

// Component patterns on plain strings: groups, modifiers, delimiters and canonicalisation.
TEST(PatternComponentMatch, Table) {
  using E = PatternComponent::Encoding;
  const PatternComponent::Options path{'/', '/'};
  const PatternComponent::Options host{'.', '\0'};
  const PatternComponent::Options none{};
  const ComponentCase cases[] = {
      {"/app/*", E::kPathname, path, "/app/", true},
      {"/app/*", E::kPathname, path, "/app/a/b/c", true},
      {"/app/*", E::kPathname, path, "/app", false},
      {"/app/*", E::kPathname, path, "/apps/", false},
      {"/:id", E::kPathname, path, "/42", true},
      {"/:id", E::kPathname, path, "/42/43", false},
      {"/:id", E::kPathname, path, "/", false},
      {"/products/:id?", E::kPathname, path, "/products", true},
      {"/products/:id?", E::kPathname, path, "/products/2", true},
      {"/products/:id?", E::kPathname, path, "/products/", false},
      {"/files/:name+", E::kPathname, path, "/files/a/b/c", true},
      {"/files/:name+", E::kPathname, path, "/files", false},
      {"/files/:name*", E::kPathname, path, "/files", true},
      {"/files/:name*", E::kPathname, path, "/files/a/b", true},
      {"/files/:name*", E::kPathname, path, "/files/", false},
      {"/a{.b}?", E::kPathname, path, "/a", true},
      {"/a{.b}?", E::kPathname, path, "/a.b", true},
      {"/a{.b}?", E::kPathname, path, "/a.", false},
      {"/a{.b}+", E::kPathname, path, "/a.b.b.b", true},
      {"/a{b}c", E::kPathname, path, "/abc", true},
      {"/{x:y}*z", E::kPathname, path, "/z", true},
      {"/{x:y}*z", E::kPathname, path, "/x1x2z", true},
      {"/{x:y}*z", E::kPathname, path, "/x1/x2z", false},
      {"/a\\*", E::kPathname, path, "/a*", true},
      {"/a\\*", E::kPathname, path, "/ab", false},
      {"/a\\:b", E::kPathname, path, "/a:b", true},
      {"/a b", E::kPathname, path, "/a%20b", true},
      {"/a b", E::kPathname, path, "/a b", false},
      {":sub.lumivarden.fr", E::kHostname, host, "x.lumivarden.fr", true},
      {":sub.lumivarden.fr", E::kHostname, host, "a.b.lumivarden.fr", false},
      {"*.lumivarden.fr", E::kHostname, host, "a.b.lumivarden.fr", true},
      {"LumiVarden.FR", E::kHostname, host, "lumivarden.fr", true},
      {"HTTPS", E::kProtocol, none, "https", true},
      {"http{s}?", E::kProtocol, none, "http", true},
      {"http{s}?", E::kProtocol, none, "https", true},
      {":q", E::kSearch, none, "a/b.c", true},  // no delimiter outside host and path
      {":q", E::kSearch, none, "", false},
      {"", E::kSearch, none, "", true},
      {"", E::kSearch, none, "x", false},
      {"*", E::kHash, none, "", true},
      {"0443", E::kPort, none, "443", true},  // ports are compared as numbers
  };
  for (const ComponentCase& c : cases) {
    auto component = PatternComponent::compile(c.pattern, c.encoding, c.options);
    ASSERT_TRUE(component) << c.pattern << ": " << component.error();
    EXPECT_EQ(component.value().matches(c.value), c.matches)
        << "\"" << c.pattern << "\" against \"" << c.value << "\"";
  }
}

// Matching walks an automaton breadth-first: long inputs and patterns that make a
// backtracking matcher explode or recurse deeply still get the right answer.
TEST(PatternComponentMatch, LongInputsAndManyWildcards) {
  using E = PatternComponent::Encoding;
  auto stars = PatternComponent::compile("/*a*a*a*a*a*b", E::kPathname, {'/', '/'});
  ASSERT_TRUE(stars);
  std::string long_path = "/" + std::string(20000, 'a');
  EXPECT_FALSE(stars.value().matches(long_path));
  long_path += 'b';
  EXPECT_TRUE(stars.value().matches(long_path));

  auto segments = PatternComponent::compile("{/:s}+", E::kPathname, {'/', '/'});
  ASSERT_TRUE(segments);
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "/x";
  EXPECT_TRUE(segments.value().matches(deep));
  EXPECT_FALSE(segments.value().matches(deep + "/"));
}

}  // namespace
}  // namespace shell
