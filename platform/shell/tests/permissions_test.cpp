#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/backend/permission_layer.h"
#include "url/url.h"

namespace shell {
namespace {

constexpr std::string_view kCommands[] = {"clear_print_queue", "list_printers", "print_raw",
                                          "printer_diagnostic"};

std::string kebab(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// The application's manifest (allow-/deny- per command, no default set) and one built-in
// group with a default set, reached through a gathering set the way the shell ships them.
std::vector<PermissionManifest> manifests() {
  PermissionManifest app;
  for (std::string_view command : kCommands) {
    app.permissions.push_back({"allow-" + kebab(command), {std::string(command)}, {}});
    app.permissions.push_back({"deny-" + kebab(command), {}, {std::string(command)}});
  }
  PermissionManifest window;
  window.prefix = "shell:window";
  window.permissions.push_back({"allow-close", {"plugin:window|close"}, {}});
  window.permissions.push_back({"allow-title", {"plugin:window|title"}, {}});
  window.default_permissions = {"allow-title"};
  PermissionManifest gathering;
  gathering.prefix = "shell";
  gathering.default_permissions = {"shell:window:default", "shell:default"};  // includes itself
  return {app, window, gathering};
}

Capability application_grant() {
  Capability grant;
  grant.identifier = "remote-app";
  grant.windows = {"main"};
  grant.remote_urls = {"https://lumivarden.fr/app/*"};
  for (std::string_view command : kCommands) grant.permissions.push_back("allow-" + kebab(command));
  return grant;
}

PermissionLayer resolve(const std::vector<Capability>& capabilities) {
  const auto all = manifests();
  auto layer = PermissionLayer::resolve(all, capabilities);
  EXPECT_TRUE(layer) << (layer ? "" : layer.error());
  return std::move(layer).value();
}

base::Result<void, std::string> invoke(const PermissionLayer& layer, std::string_view command,
                                       std::string_view window, std::string_view address,
                                       bool local = false, std::string_view web_view = "") {
  auto page = url::Url::parse(address);
  EXPECT_TRUE(page) << address;
  const Caller caller{window, web_view.empty() ? window : web_view, page.value(), local};
  return layer.admit(command, caller);
}

struct AdmissionCase {
  std::string_view window;
  std::string_view address;
  bool local;
  bool admitted;
};

TEST(PermissionLayer, ApplicationGrantAdmitsOnlyMainAtTheHostedApp) {
  const PermissionLayer layer = resolve({application_grant()});
  const AdmissionCase cases[] = {
      {"main", "https://lumivarden.fr/app/", false, true},
      {"main", "https://lumivarden.fr/app/orders?id=3#top", false, true},
      {"main", "https://lumivarden.fr/app", false, false},
      {"main", "http://lumivarden.fr/app/", false, false},
      {"main", "https://evil.fr/app/", false, false},
      {"Main", "https://lumivarden.fr/app/", false, false},
      {"main2", "https://lumivarden.fr/app/", false, false},
      {"other", "https://lumivarden.fr/app/", false, false},
      // A local page is never a remote one, even at an address the pattern would match.
      {"main", "https://lumivarden.fr/app/", true, false},
      {"main", "http://app.localhost/index.html", true, false},
  };
  for (std::string_view command : kCommands) {
    for (const AdmissionCase& c : cases) {
      auto admitted = invoke(layer, command, c.window, c.address, c.local);
      EXPECT_EQ(static_cast<bool>(admitted), c.admitted)
          << command << " from " << c.window << " at " << c.address << (c.local ? " (local)" : "");
    }
  }
  EXPECT_FALSE(invoke(layer, "plugin:window|close", "main", "https://lumivarden.fr/app/"));
  EXPECT_FALSE(invoke(layer, "frobnicate", "main", "https://lumivarden.fr/app/"));
}

TEST(PermissionLayer, RefusalsAreTheShellsOwnTextWithoutTheFullAddress) {
  const PermissionLayer layer = resolve({application_grant()});
  auto refused = invoke(layer, "print_raw", "x", "https://me:s3cret@lumivarden.fr/app/?token=abc");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "command \"print_raw\" is not allowed for window \"x\" at this address "
            "(https://lumivarden.fr)");
  EXPECT_EQ(refused.error().find("s3cret"), std::string::npos);
  EXPECT_EQ(refused.error().find("token"), std::string::npos);

  auto unknown = invoke(layer, "frobnicate", "main", "https://lumivarden.fr/app/");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "command \"frobnicate\" is not granted to any window");

  auto local = invoke(layer, "list_printers", "main", "http://app.localhost/", true);
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error(),
            "command \"list_printers\" is not allowed for window \"main\" at a local page");
}

TEST(PermissionLayer, DenyBeatsAllow) {
  Capability deny;
  deny.identifier = "no-raw-printing";
  deny.windows = {"*"};
  deny.remote_urls = {"https://lumivarden.fr/app/*"};
  deny.permissions = {"deny-print-raw"};
  for (const auto& order : {std::vector<Capability>{application_grant(), deny},
                            std::vector<Capability>{deny, application_grant()}}) {
    const PermissionLayer layer = resolve(order);
    auto refused = invoke(layer, "print_raw", "main", "https://lumivarden.fr/app/");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "command \"print_raw\" is denied for window \"main\" at this address "
              "(https://lumivarden.fr)");
    EXPECT_TRUE(invoke(layer, "list_printers", "main", "https://lumivarden.fr/app/"));
  }
  // A denial applies only where its own grant applies.
  deny.remote_urls = {"https://lumivarden.fr/admin/*"};
  const PermissionLayer scoped = resolve({application_grant(), deny});
  EXPECT_TRUE(invoke(scoped, "print_raw", "main", "https://lumivarden.fr/app/"));
}

TEST(PermissionLayer, LocalGrantsWebViewGlobsAndDefaultSets) {
  Capability local;
  local.identifier = "local-title";
  local.web_views = {"view-[0-9]"};
  local.local_pages = true;
  local.permissions = {"shell:default"};
  const PermissionLayer layer = resolve({local});
  const std::string_view title = "plugin:window|title";
  EXPECT_TRUE(invoke(layer, title, "main", "http://app.localhost/", true, "view-1"));
  EXPECT_FALSE(invoke(layer, title, "main", "http://app.localhost/", true, "view-x"));
  EXPECT_FALSE(invoke(layer, title, "main", "http://app.localhost/", false, "view-1"));
  // allow-close is not in the group's default set.
  EXPECT_FALSE(
      invoke(layer, "plugin:window|close", "main", "http://app.localhost/", true, "view-1"));
}

TEST(PermissionLayer, ResolveRefusesBadGrants) {
  struct Case {
    std::string_view why;
    Capability capability;
    std::string_view expected_in_error;
  };
  auto with = [](auto change) {
    Capability c = application_grant();
    change(c);
    return c;
  };
  const Case cases[] = {
      {"unknown identifier", with([](Capability& c) { c.permissions.push_back("allow-frob"); }),
       "unknown permission \"allow-frob\""},
      {"unknown group", with([](Capability& c) { c.permissions.push_back("shell:tray:default"); }),
       "unknown permission \"shell:tray:default\""},
      {"unknown group permission",
       with([](Capability& c) { c.permissions.push_back("shell:window:allow-fly"); }),
       "unknown permission \"shell:window:allow-fly\""},
      {"malformed URL pattern",
       with([](Capability& c) { c.remote_urls.push_back("https://lumivarden.fr/(a|b)"); }),
       "URL pattern \"https://lumivarden.fr/(a|b)\""},
      {"relative URL pattern", with([](Capability& c) { c.remote_urls = {"/app/*"}; }),
       "URL pattern \"/app/*\""},
      {"malformed window glob", with([](Capability& c) { c.windows = {"main["}; }),
       "label pattern \"main[\""},
      {"malformed web-view glob", with([](Capability& c) { c.web_views = {"[z-a]"}; }),
       "label pattern \"[z-a]\""},
      {"no window", with([](Capability& c) { c.windows.clear(); }),
       "names no window and no web view"},
  };
  const auto all = manifests();
  for (const Case& c : cases) {
    const Capability capabilities[] = {c.capability};
    auto layer = PermissionLayer::resolve(all, capabilities);
    ASSERT_FALSE(layer) << c.why;
    EXPECT_NE(layer.error().find("capability \"remote-app\""), std::string::npos) << layer.error();
    EXPECT_NE(layer.error().find(c.expected_in_error), std::string::npos) << layer.error();
  }
}

TEST(PermissionLayer, ResolveRefusesInconsistentManifests) {
  auto duplicate_prefix = manifests();
  duplicate_prefix.push_back(duplicate_prefix.front());
  auto duplicate_permission = manifests();
  duplicate_permission.front().permissions.push_back({"allow-print-raw", {"x"}, {}});
  for (const auto& broken : {duplicate_prefix, duplicate_permission}) {
    const Capability capabilities[] = {application_grant()};
    EXPECT_FALSE(PermissionLayer::resolve(broken, capabilities));
  }
}

}  // namespace
}  // namespace shell
