#include "page_bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "url/url.h"

namespace korvalis {
namespace {

url::Url parse(const std::string& address) {
  auto parsed = url::Url::parse(address);
  EXPECT_TRUE(parsed) << address;
  if (!parsed) return std::move(url::Url::parse("about:blank").value());
  return std::move(parsed).value();
}

TEST(TrustedAppUrlTest, Table) {
  struct Case {
    const char* address;
    bool trusted;
  };
  const Case cases[] = {
      // The hosted application and everything below it.
      {"https://lumivarden.fr/app", true},
      {"https://lumivarden.fr/app/", true},
      {"https://lumivarden.fr/app/x/y", true},
      {"https://lumivarden.fr/app?x=1", true},
      {"https://lumivarden.fr/app#top", true},
      {"https://lumivarden.fr/app/?x=1#top", true},
      // Port, credentials and the letter case of the host play no part.
      {"https://lumivarden.fr:8443/app/", true},
      {"https://user:secret@lumivarden.fr/app/", true},
      {"https://LUMIVARDEN.FR/app/", true},
      {"https://lumivarden.fr:443/app", true},
      // Dot segments are resolved before the test.
      {"https://lumivarden.fr/x/../app/", true},
      {"https://lumivarden.fr/app/./caisse", true},
      {"https://lumivarden.fr/app/../admin", false},
      // Other schemes.
      {"http://lumivarden.fr/app/", false},
      {"http://lumivarden.fr/", false},
      {"wss://lumivarden.fr/app/", false},
      {"file:///app/", false},
      // Other paths: escapes are not decoded, case matters, the root must be a whole segment.
      {"https://lumivarden.fr/", false},
      {"https://lumivarden.fr/apps", false},
      {"https://lumivarden.fr/application", false},
      {"https://lumivarden.fr/App/", false},
      {"https://lumivarden.fr/%61pp/", false},
      {"https://lumivarden.fr/ap", false},
      // Other hosts.
      {"https://www.lumivarden.fr/app/", false},
      {"https://lumivarden.fr./app/", false},
      {"https://lumivarden.fr.example.com/app/", false},
      {"https://example.com/app/", false},
      {"https://lumivarden.f/app/", false},
      {"https://xlumivarden.fr/app/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_trusted_app_url(parse(c.address)), c.trusted) << c.address;
  }
}

// Records what the hook asks of a web view.
class FakeWebView : public shell::WebView {
 public:
  explicit FakeWebView(std::string label, bool hand_over = true)
      : label_(std::move(label)), hand_over_(hand_over) {}

  std::string_view label() const override { return label_; }
  base::Result<std::string, std::string> current_url() const override {
    return std::string("https://lumivarden.fr/app/");
  }
  base::Result<void, std::string> evaluate_script(std::string_view script) override {
    scripts.emplace_back(script);
    if (!hand_over_) return base::Err{std::string("web view is gone")};
    return {};
  }

  std::vector<std::string> scripts;

 private:
  std::string label_;
  bool hand_over_;
};

TEST(InstallPrintBridgeTest, WhenTheScriptIsEvaluated) {
  struct Case {
    const char* name;
    const char* label;
    shell::PageLoadKind kind;
    const char* address;
    bool installs;
  };
  const Case cases[] = {
      {"finished trusted load in main", "main", shell::PageLoadKind::finished,
       "https://lumivarden.fr/app/", true},
      {"path without the final slash", "main", shell::PageLoadKind::finished,
       "https://lumivarden.fr/app", true},
      {"started load", "main", shell::PageLoadKind::started, "https://lumivarden.fr/app/", false},
      {"other window", "secondary", shell::PageLoadKind::finished, "https://lumivarden.fr/app/",
       false},
      {"label differing in case", "Main", shell::PageLoadKind::finished,
       "https://lumivarden.fr/app/", false},
      {"untrusted address", "main", shell::PageLoadKind::finished, "https://example.com/app/",
       false},
      {"plain http", "main", shell::PageLoadKind::finished, "http://lumivarden.fr/app/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWebView web_view(c.label);
    install_print_bridge(web_view, shell::PageLoadEvent{c.kind, parse(c.address)});
    if (c.installs) {
      ASSERT_EQ(web_view.scripts.size(), 1u);
      EXPECT_EQ(web_view.scripts[0], PRINT_BRIDGE_SCRIPT);
    } else {
      EXPECT_TRUE(web_view.scripts.empty());
    }
  }
}

TEST(InstallPrintBridgeTest, EvaluationFailureIsSwallowedAndEachLoadAsksAgain) {
  FakeWebView web_view("main", /*hand_over=*/false);
  const shell::PageLoadEvent finished{shell::PageLoadKind::finished,
                                      parse("https://lumivarden.fr/app/")};
  install_print_bridge(web_view, finished);
  install_print_bridge(web_view, finished);
  EXPECT_EQ(web_view.scripts.size(), 2u);
}

// The program carries print_bridge.js as written, with only the platform filled in.
TEST(PrintBridgeScriptTest, IsTheSourceFileWithThisBuildsPlatform) {
  const char* root = std::getenv("KORVALIS_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "KORVALIS_SOURCE_DIR is not set (run through ctest)";
  std::ifstream in(std::string(root) + "/desktop/src/print_bridge.js", std::ios::binary);
  ASSERT_TRUE(in);
  std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string placeholder = "@KORVALIS_BRIDGE_PLATFORM@";
  const auto at = source.find(placeholder);
  ASSERT_NE(at, std::string::npos);
#ifdef _WIN32
  source.replace(at, placeholder.size(), "hublot-windows");
#else
  source.replace(at, placeholder.size(), "hublot-linux");
#endif
  EXPECT_EQ(PRINT_BRIDGE_SCRIPT, source);
  EXPECT_EQ(PRINT_BRIDGE_SCRIPT.find('@'), std::string_view::npos);
}

}  // namespace
}  // namespace korvalis
