#include "shell/backend/local_site.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/backend/local_pages.h"
#include "url/url.h"

namespace shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kParagraphText = "<p>Bonjour \xe2\x80\xa6</p>\n";

LocalPage page(const char* path, const Bytes& stored) {
  return LocalPage{path, "text/html; charset=utf-8", stored};
}

TEST(LocalPagesTest, UnknownPathIsRefused) {
  const Bytes stored = {'x'};
  LocalPages pages({page("/index.html", stored)});
  for (const char* path : {"/other.html", "", "/", "index.html", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_EQ(pages.find(path), nullptr) << path;
    auto served = pages.serve(path);
    ASSERT_FALSE(served) << path;
    EXPECT_NE(served.error().find("no local page"), std::string::npos);
  }
  EXPECT_FALSE(LocalPages({}).serve("/index.html"));
}

TEST(LocalPagesTest, FindsThePageByExactPath) {
  const Bytes a = {'a'}, b = {'b'};
  LocalPages pages({page("/index.html", a), LocalPage{"/styles.css", "text/css", b}});
  const LocalPage* found = pages.find("/styles.css");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->mime_type, "text/css");
  EXPECT_EQ(found->stored.data(), b.data());
}

#ifdef _WIN32

// Windows builds store the pages as they are.
TEST(LocalPagesTest, ServesStoredBytesUnchanged) {
  const Bytes stored = {'<', 'p', '>', 0xE2, 0x80, 0xA6, 0x00, '\n'};
  LocalPages pages({page("/index.html", stored)});
  auto served = pages.serve("/index.html");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(*served, std::string(stored.begin(), stored.end()));
}

#else

// Streams written by the brotli tool at quality 11.
const Bytes kParagraph = {0x21, 0x48, 0x00, 0x04, 0x3c, 0x70, 0x3e, 0x42, 0x6f, 0x6e, 0x6a, 0x6f,
                          0x75, 0x72, 0x20, 0xe2, 0x80, 0xa6, 0x3c, 0x2f, 0x70, 0x3e, 0x0a, 0x03};
const Bytes kTenThousandA = {0x1f, 0x0f, 0x27, 0xf8, 0x25, 0xc2, 0xe2,
                             0xb1, 0x40, 0x20, 0xd9, 0x03, 0x00};
const Bytes kEmpty = {0x3f};
// 17,000,000 zero bytes: far more than any local page.
const Bytes kSeventeenMegabytesOfZeros = {0xcf, 0xff, 0xff, 0x7f, 0xf8, 0x27, 0x00, 0xe2, 0xb1,
                                          0x40, 0x20, 0xf7, 0xfe, 0xbf, 0x7e, 0xcc, 0x06, 0xff,
                                          0x04, 0x40, 0x1c, 0x16, 0x00, 0xe8, 0x77, 0x0d, 0x00};

TEST(LocalPagesTest, ServesDecompressedContent) {
  struct Case {
    const char* name;
    const Bytes& stored;
    std::string expected;
  };
  const Case cases[] = {
      {"paragraph", kParagraph, kParagraphText},
      {"output larger than one decoding buffer", kTenThousandA, std::string(10000, 'a')},
      {"empty page", kEmpty, ""},
  };
  for (const Case& c : cases) {
    LocalPages pages({page("/index.html", c.stored)});
    auto served = pages.serve("/index.html");
    ASSERT_TRUE(served) << c.name << ": " << served.error();
    EXPECT_EQ(*served, c.expected) << c.name;
  }
}

TEST(LocalPagesTest, CorruptStoredDataIsRefused) {
  const Bytes truncated(kParagraph.begin(), kParagraph.begin() + 10);
  Bytes trailing = kParagraph;
  trailing.push_back(0x00);
  Bytes flipped = kParagraph;
  flipped[1] ^= 0xff;
  struct Case {
    const char* name;
    Bytes stored;
  };
  const Case cases[] = {
      {"nothing stored", {}},
      {"truncated stream", truncated},
      {"bytes after the end of the stream", trailing},
      {"damaged header", flipped},
      {"not Brotli at all", Bytes(64, 0xff)},
      {"plain text", Bytes(kParagraphText.begin(), kParagraphText.end())},
      {"more than any page", kSeventeenMegabytesOfZeros},
  };
  for (const Case& c : cases) {
    LocalPages pages({page("/index.html", c.stored)});
    auto served = pages.serve("/index.html");
    ASSERT_FALSE(served) << c.name << " was served as " << served->size() << " bytes";
    EXPECT_NE(served.error().find("/index.html"), std::string::npos) << served.error();
  }
}

#endif

// The stored form of "<p>Bonjour …</p>\n" as this build keeps its pages.
#ifdef _WIN32
const Bytes kStoredParagraph(kParagraphText.begin(), kParagraphText.end());
#else
const Bytes& kStoredParagraph = kParagraph;
#endif

const LocalOrigin kLocal{"hublot", "localhost"};

TEST(LocalSiteTest, ServesTheProgramsPagesTheRecoveryPageAndNothingElse) {
  const Bytes broken = {0xff, 0xff};
  const LocalSite site(
      kLocal, {page("/index.html", kStoredParagraph), page("/broken.html", broken)}, "Caisse");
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
  const LocalSite site(kLocal, {page("/index.html", kStoredParagraph)}, "Caisse");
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
