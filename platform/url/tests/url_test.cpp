#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/idna.h"

namespace {

url::Url parse_ok(const std::string& input, const url::Url* base = nullptr) {
  auto parsed = url::Url::parse(input, base);
  EXPECT_TRUE(parsed) << input << ": " << (parsed ? "" : parsed.error().message);
  return parsed ? std::move(*parsed) : *url::Url::parse("invalid:");
}

// The forms the client itself builds and compares: the address it loads and those the
// web view reports back must normalise the same way.
struct Normalisation {
  const char* input;
  const char* href;
  const char* hostname;
  const char* port;
  const char* pathname;
};

class UrlNormalisation : public testing::TestWithParam<Normalisation> {};

TEST_P(UrlNormalisation, MatchesExpectedComponents) {
  const Normalisation& c = GetParam();
  const url::Url u = parse_ok(c.input);
  EXPECT_EQ(u.href(), c.href);
  EXPECT_EQ(u.hostname(), c.hostname);
  EXPECT_EQ(u.port(), c.port);
  EXPECT_EQ(u.pathname(), c.pathname);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlNormalisation,
    testing::Values(
        Normalisation{"https://LUMIVARDEN.FR/app/", "https://lumivarden.fr/app/", "lumivarden.fr",
                      "", "/app/"},
        Normalisation{"https://a.fr:443/", "https://a.fr/", "a.fr", "", "/"},
        Normalisation{"http://a.fr:80/x", "http://a.fr/x", "a.fr", "", "/x"},
        Normalisation{"https://a.fr:8443/", "https://a.fr:8443/", "a.fr", "8443", "/"},
        Normalisation{"https://a.fr:00443/", "https://a.fr/", "a.fr", "", "/"},
        Normalisation{"http://a.fr:443/", "http://a.fr:443/", "a.fr", "443", "/"},
        Normalisation{"https://a.fr/x/../app/", "https://a.fr/app/", "a.fr", "", "/app/"},
        Normalisation{"https://a.fr/x/%2E%2e/app/./", "https://a.fr/app/", "a.fr", "", "/app/"},
        Normalisation{"https://a.fr/../../app", "https://a.fr/app", "a.fr", "", "/app"},
        Normalisation{"https://a.fr/%61pp/", "https://a.fr/%61pp/", "a.fr", "", "/%61pp/"},
        Normalisation{"https://a.fr./app/", "https://a.fr./app/", "a.fr.", "", "/app/"},
        Normalisation{"https://LOCALHOST:8443/x/../app/?q#f", "https://localhost:8443/app/?q#f",
                      "localhost", "8443", "/app/"},
        Normalisation{"  https://a.fr/a\tb\nc  ", "https://a.fr/abc", "a.fr", "", "/abc"},
        Normalisation{"HTTPS:\\\\a.fr\\x\\y", "https://a.fr/x/y", "a.fr", "", "/x/y"},
        Normalisation{"https://a.fr", "https://a.fr/", "a.fr", "", "/"},
        Normalisation{"https://a.fr/a b", "https://a.fr/a%20b", "a.fr", "", "/a%20b"}));

TEST(Url, Userinfo) {
  const url::Url u = parse_ok("https://us er:p@ss:w@a.fr/");
  EXPECT_EQ(u.username(), "us%20er");
  EXPECT_EQ(u.password(), "p%40ss%3Aw");
  EXPECT_EQ(u.hostname(), "a.fr");
  EXPECT_EQ(u.href(), "https://us%20er:p%40ss%3Aw@a.fr/");
  const url::Url only_user = parse_ok("https://user@a.fr/");
  EXPECT_EQ(only_user.username(), "user");
  EXPECT_EQ(only_user.password(), "");
  EXPECT_EQ(only_user.href(), "https://user@a.fr/");
  // An empty password leaves no ':' behind.
  EXPECT_EQ(parse_ok("https://user:@a.fr/").href(), "https://user@a.fr/");
  EXPECT_FALSE(url::Url::parse("https://user@/"));
}

TEST(Url, GettersSliceTheSerialisation) {
  const url::Url u = parse_ok("https://u:p@Example.COM:8080/a/b?q=1#frag");
  EXPECT_EQ(u.protocol(), "https:");
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.host(), "example.com:8080");
  EXPECT_EQ(u.hostname(), "example.com");
  EXPECT_EQ(u.port_number(), std::optional<std::uint16_t>(8080));
  EXPECT_EQ(u.pathname(), "/a/b");
  EXPECT_EQ(u.search(), "?q=1");
  EXPECT_EQ(u.hash(), "#frag");
  EXPECT_EQ(u.origin(), "https://example.com:8080");
  EXPECT_TRUE(u.is_special());
  EXPECT_TRUE(u.has_host());
  EXPECT_FALSE(u.has_opaque_path());
  // Views point into href() itself.
  EXPECT_EQ(u.hostname().data(), u.href().data() + u.href().find("example.com"));

  const url::Url empty_parts = parse_ok("https://a.fr/?#");
  EXPECT_EQ(empty_parts.search(), "");
  EXPECT_EQ(empty_parts.hash(), "");
  EXPECT_EQ(empty_parts.href(), "https://a.fr/?#");
  EXPECT_EQ(empty_parts.port_number(), std::nullopt);
}

TEST(Url, HostKinds) {
  struct Case {
    const char* input;
    const char* hostname;  // nullptr: must fail
  };
  const Case cases[] = {
      {"http://192.168.0.1/", "192.168.0.1"},
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://4294967295/", "255.255.255.255"},
      {"http://4294967296/", nullptr},
      {"http://1.2.3.4.5/", nullptr},
      {"http://foo.0x/", nullptr},
      {"http://foo.09/", nullptr},
      {"http://[::1]/", "[::1]"},
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
      {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"http://[1::2::3]/", nullptr},
      {"http://[::1/", nullptr},
      {"http://a b/", nullptr},
      {"http://a%2Fb/", nullptr},
      {"http://%41.com/", "a.com"},
      {"foo://Host%20Name/", "Host%20Name"},
      {"foo://a<b/", nullptr},
  };
  for (const Case& c : cases) {
    auto parsed = url::Url::parse(c.input);
    if (c.hostname == nullptr) {
      EXPECT_FALSE(parsed) << c.input << " parsed as " << parsed->href();
    } else {
      ASSERT_TRUE(parsed) << c.input << ": " << parsed.error().message;
      EXPECT_EQ(parsed->hostname(), c.hostname) << c.input;
    }
  }
}

TEST(Url, RelativeResolution) {
  const url::Url base = parse_ok("https://a.fr/app/page?x#y");
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"other", "https://a.fr/app/other"}, {"../up", "https://a.fr/up"},
      {"/root", "https://a.fr/root"},      {"?q", "https://a.fr/app/page?q"},
      {"#f", "https://a.fr/app/page?x#f"}, {"//b.fr/p", "https://b.fr/p"},
      {"", "https://a.fr/app/page?x"},     {"http://c.fr", "http://c.fr/"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ok(c.input, &base).href(), c.href) << c.input;
  const url::Url opaque = parse_ok("mailto:someone@a.fr");
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_FALSE(opaque.has_host());
  EXPECT_FALSE(url::Url::parse("x", &opaque));
  EXPECT_EQ(parse_ok("#f", &opaque).href(), "mailto:someone@a.fr#f");
  EXPECT_FALSE(url::Url::parse("relative"));
}

TEST(Url, FileUrls) {
  EXPECT_EQ(parse_ok("file:///C|/Windows/").href(), "file:///C:/Windows/");
  EXPECT_EQ(parse_ok("file:///C:/../..").href(), "file:///C:/");
  EXPECT_EQ(parse_ok("file://localhost/etc").href(), "file:///etc");
  const url::Url f = parse_ok("file:///tmp/x");
  EXPECT_TRUE(f.has_host());
  EXPECT_EQ(f.hostname(), "");
  EXPECT_EQ(f.origin(), "null");
  const url::Url base = parse_ok("file:///C:/dir/file");
  EXPECT_EQ(parse_ok("/other", &base).href(), "file:///C:/other");
}

TEST(Url, EqualityIsBySerialisation) {
  EXPECT_EQ(parse_ok("HTTPS://A.FR:443/x/../"), parse_ok("https://a.fr/"));
  EXPECT_FALSE(parse_ok("https://a.fr/") == parse_ok("https://a.fr/?"));
}

TEST(Url, ReparsingHrefIsStable) {
  const char* inputs[] = {"non-special:opaque  ?hi", "web+demo:/.//not-a-host/",
                          "http://[::ffff:1.2.3.4]:0/%zz?'#`", "file://C:/x/../..",
                          "sc://%C3%A9/%2e%2E/x"};
  for (const char* input : inputs) {
    const url::Url once = parse_ok(input);
    EXPECT_EQ(parse_ok(once.href()).href(), once.href()) << input;
  }
}

TEST(Url, InvalidUtf8CountsAsReplacementCharacter) {
  const url::Url u = parse_ok("https://a.fr/\xff\xc3");
  EXPECT_EQ(u.pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(url::Url::parse("https://a\xff.fr/"));
}

TEST(DomainToAscii, LenientAndStrict) {
  EXPECT_EQ(*url::domain_to_ascii("LumiVarden.FR"), "lumivarden.fr");
  EXPECT_EQ(*url::domain_to_ascii("b\xC3\xBC"
                                  "cher.de"),
            "xn--bcher-kva.de");
  EXPECT_EQ(*url::domain_to_ascii("a..b"), "a..b");
  EXPECT_EQ(*url::domain_to_ascii("a_b.fr"), "a_b.fr");
  EXPECT_FALSE(url::domain_to_ascii(""));
  EXPECT_FALSE(url::domain_to_ascii("a b"));
  // Strict mode applies the STD3 and DNS length rules, to ASCII names too.
  EXPECT_FALSE(url::domain_to_ascii("a_b.fr", true));
  EXPECT_EQ(*url::domain_to_ascii("A-b.fr", true), "a-b.fr");
}

}  // namespace
