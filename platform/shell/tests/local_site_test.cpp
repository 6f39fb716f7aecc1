#include "shell/backend/local_site.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "stored_pages.h"
#include "url/url.h"

namespace shell {
namespace {

using namespace stored_pages;

const LocalOrigin kLocal{"hublot", "localhost"};

TEST(LocalSiteTest, ServesTheProgramsPagesTheRecoveryPageAndNothingElse) {
  const Bytes broken = {0xff, 0xff};
  const LocalSite site(
      kLocal, {html_page("/index.html", kStoredParagraph), html_page("/broken.html", broken)},
      "Caisse");
  struct Case {
    const char* path;
    int status;
    std::string body;  // when it matters
  };
  const Case cases[] = {
      {"/index.html", 200, kParagraphText},
      {"/", 200, kParagraphText},
      {"", 200, kParagraphText},
      {"/absente.html", 404, ""},
      {"/INDEX.HTML", 404, ""},
#ifndef _WIN32
      {"/broken.html", 404, ""},  // bytes that do not decode are never a partial page
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const LocalResponse response = site.serve(c.path);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response.body, c.body);
      EXPECT_EQ(response.mime_type, "text/html; charset=utf-8");
    }
  }
  const LocalResponse recovery = site.serve(kRecoveryPagePath);
  EXPECT_EQ(recovery.status, 200);
  EXPECT_NE(recovery.body.find("data-produit=\"Caisse\""), std::string::npos);
}

TEST(LocalSiteTest, AnAddressIsLocalOnlyAtTheExactOrigin) {
  const LocalSite site(kLocal, {html_page("/index.html", kStoredParagraph)}, "Caisse");
  EXPECT_EQ(site.serve_address("hublot://localhost/index.html")->status, 200);
  EXPECT_EQ(site.serve_address("hublot://localhost/absente.html")->status, 404);
  // A non-special scheme's address may have no path at all: that is the site's root.
  const auto root = site.serve_address("hublot://localhost");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->status, 200);
  EXPECT_EQ(root->body, kParagraphText);
  for (const char* elsewhere :
       {"hublot://localhost:8080/index.html", "hublot://autre/index.html",
        "https://localhost/index.html", "https://hublot.invalid/index.html", "pas une adresse"}) {
    EXPECT_FALSE(site.serve_address(elsewhere).has_value()) << elsewhere;
  }
  const LocalOrigin https{"https", "hublot.invalid"};
  EXPECT_EQ(https.href(), "https://hublot.invalid");
  EXPECT_TRUE(https.contains(*url::Url::parse("https://hublot.invalid/x")));
  EXPECT_TRUE(https.contains(*url::Url::parse("https://hublot.invalid:443/x")))
      << "the default port is no port";
  EXPECT_FALSE(https.contains(*url::Url::parse("https://hublot.invalid:8443/x")));
  EXPECT_FALSE(https.contains(*url::Url::parse("http://hublot.invalid/x")));
}

TEST(LocalSiteTest, MailPhoneAndApplicationSchemesGoToTheSystem) {
  struct Case {
    const char* address;
    bool engine;
  };
  const Case cases[] = {
      {"https://app.example/app/", true},
      {"http://app.example/", true},
      {"about:blank", true},
      {"data:text/plain,x", true},
      {"blob:https://app.example/1", true},
      {"file:///tmp/x", true},
      {"hublot://localhost/index.html", true},
      {"mailto:caisse@example.com", false},
      {"tel:+33100000000", false},
      {"sms:+33100000000", false},
      {"sumup://pay?amount=1", false},
      {"javascript:void(0)", true},
  };
  for (const Case& c : cases) {
    const auto address = url::Url::parse(c.address);
    ASSERT_TRUE(address.has_value()) << c.address;
    EXPECT_EQ(shown_by_engine(kLocal, *address), c.engine) << c.address;
  }
}

// The shell's own pages never invoke anything, whatever the grants; network documents may
// be judged by the grants; about:, data: and blob: documents never. The table is shared
// with the test of the rule's script twin (page_channel.test.mjs).
TEST(LocalSiteTest, OnlyNetworkDocumentsAndGrantedProgramPagesMayInvoke) {
  const char* root = std::getenv("KORVALIS_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "KORVALIS_SOURCE_DIR is not set (run through ctest)";
  std::ifstream file(std::string(root) + "/platform/shell/tests/data/may_invoke.json");
  const auto table = nlohmann::json::parse(file);
  const LocalOrigin origin{table["origin"]["scheme"], table["origin"]["host"]};
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& c : table["cases"]) {
    const std::string address = c["address"];
    SCOPED_TRACE(address);
    auto parsed = url::Url::parse(address);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(document_may_invoke(origin, *parsed, c["local_pages_granted"].get<bool>()),
              c["may"].get<bool>());
  }
}

}  // namespace
}  // namespace shell
