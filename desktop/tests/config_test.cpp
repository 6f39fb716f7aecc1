/*
 * Checks the context that `build_context` makes from the embedded JSON documents, and the errors
 * it gives when one of those documents is altered. The `ConfigTest` fixture builds a context from
 * the embedded documents before each test, and its tests compare the windows, local pages, icon,
 * permissions and grants with literal values, constants or source files. The `ConfigDocumentsTest`
 * cases build no shared context: they start from the embedded text, change or replace one
 * document, and pass the result back to `build_context`. Comparisons with files on disk need
 * `KORVALIS_SOURCE_DIR` in the environment.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "korvalis/embedded.h"
#include "shell/backend/local_pages.h"
#include "shell/backend/permission_layer.h"
#include "url/url.h"

namespace korvalis {
namespace {

using nlohmann::json;

// Failures are recorded with `EXPECT_*` because the `ASSERT_*` macros return without a value and
// cannot be used in a function that returns a string. The caller therefore carries on with an
// empty string, which then fails its own comparison too.
std::string read_source_file(const std::string& relative) {
  const char* root = std::getenv("KORVALIS_SOURCE_DIR");
  EXPECT_NE(root, nullptr) << "KORVALIS_SOURCE_DIR is not set (run through ctest)";
  // `EXPECT_NE` does not stop the function, and building a `std::string` from a null pointer is
  // undefined behaviour.
  if (root == nullptr) return {};
  // Binary mode stops Windows from turning CR LF into LF on reading, which would upset the byte
  // comparisons and the PNG header offsets.
  std::ifstream in(std::string(root) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << relative;
  // On a stream that did not open, the first iterator already equals the end iterator, so the
  // result is empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_context();
    // A fatal failure in `SetUp` makes GoogleTest skip the test body, so the tests may use
    // `context_` without checking that it was built.
    ASSERT_TRUE(built) << built.error();
    context_ = std::move(built).value();
  }

  // GoogleTest creates a new fixture object for each test, so nothing done to this context reaches
  // the next one.
  shell::Context context_;
};

TEST_F(ConfigTest, IdentityAndPackage) {
  EXPECT_EQ(context_.identity.product_name, "Korvalis");
  EXPECT_EQ(context_.identity.version, "1.1.0");
  // Compared with the constant instead of a literal, so the document and the code that uses
  // `APP_IDENTIFIER` cannot drift apart.
  EXPECT_EQ(context_.identity.identifier, APP_IDENTIFIER);

  EXPECT_EQ(context_.package.name, "Korvalis");
  EXPECT_EQ(context_.package.version, "1.1.0");
  EXPECT_EQ(context_.package.author, "LumiVarden");
  // The literal is cut after each `\xA9` because a hex escape takes in all the hex digits that
  // follow: the `c` of "curis" and the final `e` would otherwise become part of the escape. The
  // bytes C3 A9 are "é" in UTF-8.
  EXPECT_EQ(context_.package.description,
            "Application Windows s\xC3\xA9"
            "curis\xC3\xA9"
            "e pour Korvalis");
  EXPECT_EQ(context_.package.package_name, "korvalis-desktop");
}

TEST_F(ConfigTest, OneMainWindowAtTheHostedApplication) {
  // Fatal, since the next line indexes the first window.
  ASSERT_EQ(context_.windows.size(), 1u);
  const shell::WindowConfig& window = context_.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  EXPECT_EQ(window.title, "Korvalis");
  EXPECT_EQ(window.url, HOSTED_APP_URL);
  EXPECT_EQ(window.inner_size.width, 1280.0);
  EXPECT_EQ(window.inner_size.height, 820.0);
  // The optional must hold a value before the two lines below dereference it.
  ASSERT_TRUE(window.min_inner_size.has_value());
  EXPECT_EQ(window.min_inner_size->width, 1024.0);
  EXPECT_EQ(window.min_inner_size->height, 700.0);
  EXPECT_TRUE(window.centered);

  // The name is carried along for the failure message: a bare true against false would not tell
  // which setting is wrong.
  struct Flag {
    const char* name;
    bool value;
    bool expected;
  };
  const Flag flags[] = {
      {"resizable", window.resizable, true},
      {"closable", window.closable, true},
      {"fullscreen", window.fullscreen, false},
      {"maximized", window.maximized, false},
      {"visible", window.visible, true},
      {"focusable", window.focusable, true},
      {"decorations", window.decorations, true},
      {"incognito", window.incognito, false},
      {"zoom_hotkeys", window.zoom_hotkeys, false},
      {"javascript", window.javascript, true},
  };
  for (const Flag& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.name;
}

// The pages come back byte for byte as they are in src/, whatever form the build stored.
TEST_F(ConfigTest, LocalPagesServeTheSourceFiles) {
  struct Page {
    const char* path;
    const char* source;
    const char* mime_prefix;
    // Size in bytes of the served page. It is checked beside the comparison with the source, so an
    // edit to either page also needs a new number here.
    std::size_t size;
  };
  const Page pages[] = {
      {"/index.html", "src/index.html", "text/html", 472},
      {"/styles.css", "src/styles.css", "text/css", 1791},
  };
  // A page added to the build without a row in the table fails here instead of going untested.
  ASSERT_EQ(context_.local_pages.size(), std::size(pages));
  shell::LocalPages served(context_.local_pages);
  for (const Page& page : pages) {
    SCOPED_TRACE(page.path);
    // `find` gives the entry with its stored bytes, while `serve` gives the content as the page
    // receives it. The test needs both to compare the two forms.
    const shell::LocalPage* local = served.find(page.path);
    ASSERT_NE(local, nullptr);
    // `rfind` with position 0 can match only at the start, so 0 means "begins with". A suffix such
    // as a charset parameter is therefore accepted.
    EXPECT_EQ(local->mime_type.rfind(page.mime_prefix, 0), 0u) << local->mime_type;

    auto content = served.serve(page.path);
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(content->size(), page.size);
    EXPECT_EQ(*content, read_source_file(page.source));

    std::string stored(reinterpret_cast<const char*>(local->stored.data()), local->stored.size());
    // The build decides which form is stored. Compressed pages must be strictly smaller than the
    // served size, below 472 bytes for the index page, and uncompressed ones must equal the served
    // content.
    if (embedded::local_pages_compressed) {
      EXPECT_LT(stored.size(), page.size);
    } else {
      EXPECT_EQ(stored, *content);
    }
    // Only reports the sizes in the test log; nothing is checked here.
    std::cout << "[ sizes    ] " << page.path << ": stored " << stored.size() << ", served "
              << content->size() << '\n';
  }
  // The placeholder's one way on is its link to the hosted application.
  auto index = served.serve("/index.html");
  ASSERT_TRUE(index);
  // The search includes the opening tag and both quotes, so the address must be the whole `href`
  // value and `href` the link's first and only attribute.
  EXPECT_NE(index->find("<a href=\"" + std::string(HOSTED_APP_URL) + "\">"), std::string::npos);
}

TEST_F(ConfigTest, WindowIconIs32By32AndOpaque) {
  const shell::Icon& icon = context_.default_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 x 32 pixels at four bytes each make 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  std::size_t translucent = 0;
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. Each
  // comparison adds 1 for a pixel that is not fully opaque, so a failure shows how many there are.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) translucent += icon.rgba[i] != 255;
  EXPECT_EQ(translucent, 0u);
}

// The files the packaging lists exist, in the sizes their names promise.
TEST_F(ConfigTest, ApplicationIconFilesExist) {
  // Reads the embedded document itself, not the context built from it.
  const json app = json::parse(embedded::app_json);
  const std::vector<std::string> expected = {"icons/32x32.png", "icons/128x128.png",
                                             "icons/128x128@2x.png", "icons/icon.icns",
                                             "icons/icon.ico"};
  // `at` throws on a missing key, which GoogleTest reports as a failure; `operator[]` on a
  // constant object has no defined result there. The order of the list counts as well.
  EXPECT_EQ(app.at("build").at("icons").get<std::vector<std::string>>(), expected);

  // Takes the dimensions straight from the PNG header. After the 8-byte signature come the length
  // and type of the IHDR chunk, 4 bytes each, so the width starts at byte 16 and the height at
  // byte 20.
  auto png_size = [](const std::string& file) {
    // 24 bytes is the least that holds both numbers. Shorter or other data, including the empty
    // string from a failed read, gives 0 by 0, which matches none of the expected sizes.
    if (file.size() < 24 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::pair{0u, 0u};
    auto be32 = [&](std::size_t at) {
      // Big-endian: the bytes 00 00 01 00 give 256. The cast to `unsigned char` matters for bytes
      // from 0x80 up, which a signed `char` would extend with ones over the higher bits.
      unsigned value = 0;
      for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(file[at + i]);
      return value;
    };
    return std::pair{be32(16), be32(20)};
  };
  EXPECT_EQ(png_size(read_source_file("desktop/icons/32x32.png")), std::pair(32u, 32u));
  EXPECT_EQ(png_size(read_source_file("desktop/icons/128x128.png")), std::pair(128u, 128u));
  // The "@2x" file has twice the pixels its name gives: 2 x 128 = 256.
  EXPECT_EQ(png_size(read_source_file("desktop/icons/128x128@2x.png")), std::pair(256u, 256u));
  EXPECT_EQ(read_source_file("desktop/icons/icon.icns").substr(0, 4), "icns");
  // The length is given explicitly because the literal starts with a zero byte and would otherwise
  // be read as an empty string.
  EXPECT_EQ(read_source_file("desktop/icons/icon.ico").substr(0, 4), std::string("\0\0\1\0", 4));
}

TEST_F(ConfigTest, EightPermissionsAndNoDefaultSet) {
  ASSERT_EQ(context_.manifests.size(), 1u);
  // The manifest holds an allow and a deny entry for each of the four commands, and each entry
  // names its command on one side only.
  const shell::PermissionManifest& manifest = context_.manifests[0];
  EXPECT_EQ(manifest.prefix, "");
  EXPECT_TRUE(manifest.default_permissions.empty());

  struct Expected {
    const char* identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
  };
  const Expected expected[] = {
      {"allow-clear-print-queue", {"clear_print_queue"}, {}},
      {"allow-list-printers", {"list_printers"}, {}},
      {"allow-print-raw", {"print_raw"}, {}},
      {"allow-printer-diagnostic", {"printer_diagnostic"}, {}},
      {"deny-clear-print-queue", {}, {"clear_print_queue"}},
      {"deny-list-printers", {}, {"list_printers"}},
      {"deny-print-raw", {}, {"print_raw"}},
      {"deny-printer-diagnostic", {}, {"printer_diagnostic"}},
  };
  // Fatal, because the loop indexes both lists with the same counter. Permissions are matched by
  // position, so a reordered manifest fails even with the same entries.
  ASSERT_EQ(manifest.permissions.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].identifier);
    EXPECT_EQ(manifest.permissions[i].identifier, expected[i].identifier);
    EXPECT_EQ(manifest.permissions[i].allow, expected[i].allow);
    EXPECT_EQ(manifest.permissions[i].deny, expected[i].deny);
  }
}

TEST_F(ConfigTest, OneGrantForTheHostedApplicationInMain) {
  ASSERT_EQ(context_.capabilities.size(), 1u);
  const shell::Capability& grant = context_.capabilities[0];
  EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(grant.web_views.empty());
  // The grant does not extend to pages served from the program itself; the local-origin row of the
  // admission table depends on this.
  EXPECT_FALSE(grant.local_pages);
  ASSERT_EQ(grant.remote_urls.size(), 1u);
  EXPECT_EQ(grant.remote_urls[0], "https://lumivarden.fr/app/*");
  EXPECT_EQ(grant.remote_urls[0].size(), 27u);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(grant.permissions,
            (std::vector<std::string>{"allow-list-printers", "allow-printer-diagnostic",
                                      "allow-clear-print-queue", "allow-print-raw"}));
}

// What the permission layer makes of the tables: the four commands, for the main window,
// at pages under the hosted address only.
TEST_F(ConfigTest, AdmissionTable) {
  auto layer = shell::PermissionLayer::resolve(context_.manifests, context_.capabilities);
  ASSERT_TRUE(layer) << layer.error();

  struct Case {
    const char* command;
    const char* window;
    const char* address;
    bool local_origin;
    bool admitted;
  };
  // The second row shows that the star covers a deeper path with query and fragment. The refused
  // rows then vary the final slash, scheme, host, path, window, origin or command, so a pattern
  // matched too loosely shows up under its own trace.
  const Case cases[] = {
      {"print_raw", "main", "https://lumivarden.fr/app/", false, true},
      {"list_printers", "main", "https://lumivarden.fr/app/caisse/ventes?x=1#top", false, true},
      {"printer_diagnostic", "main", "https://lumivarden.fr/app/", false, true},
      {"clear_print_queue", "main", "https://lumivarden.fr/app/", false, true},
      // "/app" without its slash is outside the pattern, though the bridge is installed there.
      {"print_raw", "main", "https://lumivarden.fr/app", false, false},
      {"print_raw", "main", "http://lumivarden.fr/app/", false, false},
      {"print_raw", "main", "https://www.lumivarden.fr/app/", false, false},
      {"print_raw", "main", "https://lumivarden.fr/apps/", false, false},
      {"print_raw", "other", "https://lumivarden.fr/app/", false, false},
      {"print_raw", "main", "http://hublot.localhost/index.html", true, false},
      {"unknown_command", "main", "https://lumivarden.fr/app/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.window + " at " + c.address);
    auto address = url::Url::parse(c.address);
    // Fatal, since the parsed address is dereferenced on the next line.
    ASSERT_TRUE(address);
    // The same label fills the first two fields, so no row tells them apart.
    shell::Caller caller{c.window, c.window, *address, c.local_origin};
    EXPECT_EQ(layer->admit(c.command, caller).has_value(), c.admitted);
  }
}

// The checks that keep the data files honest: each broken document is refused with a
// sentence that names the setting at fault.
TEST(ConfigDocumentsTest, BrokenDocumentsAreRefused) {
  enum class Document { app, permissions, capability };
  struct Case {
    const char* name;
    Document document;
    // Applied to the parsed copy of the document that `document` selects.
    std::function<void(json&)> change;
    // Text that must occur somewhere in the error; null means that the documents must be accepted.
    const char* error_mentions;
  };
  // The "unchanged" row shows that parsing and dumping alone cause no refusal, so the errors in
  // the other rows come from their change. Each change is kept close to the valid value: a minimum
  // width of 1300, for instance, is just above the declared width of 1280.
  const Case cases[] = {
      {"unchanged", Document::app, [](json&) {}, nullptr},
      {"window url without the final slash", Document::app,
       [](json& j) { j["windows"][0]["url"] = "https://lumivarden.fr/app"; }, "main window"},
      {"no main window", Document::app, [](json& j) { j["windows"][0]["label"] = "other"; },
       "no window labelled"},
      {"misspelt setting", Document::app, [](json& j) { j["windows"][0]["titel"] = "x"; },
       "windows[0].titel: unknown setting"},
      {"missing setting", Document::app, [](json& j) { j["windows"][0].erase("title"); },
       "windows[0].title: missing"},
      {"number as text", Document::app,
       [](json& j) { j["windows"][0]["inner_size"]["width"] = "1280"; }, "inner_size.width"},
      {"flag as number", Document::app, [](json& j) { j["windows"][0]["resizable"] = 1; },
       "resizable"},
      {"setting the shell leaves unset", Document::app,
       [](json& j) { j["windows"][0]["user_agent"] = "x"; }, "user_agent"},
      {"a maximum size, which no backend can give", Document::app,
       [](json& j) {
         // nlohmann reads a list of pairs that each start with a string as an object, so this
         // gives width and height keys, not nested arrays.
         j["windows"][0]["max_inner_size"] = {{"width", 1600}, {"height", 1000}};
       },
       "windows[0].max_inner_size: not supported by the shell"},
      {"always on top, which no backend can give", Document::app,
       [](json& j) { j["windows"][0]["always_on_top"] = true; },
       "windows[0].always_on_top: not supported by the shell"},
      {"no shadow, which no backend can give", Document::app,
       [](json& j) { j["windows"][0]["shadow"] = false; },
       "windows[0].shadow: not supported by the shell"},
      {"a window that does not take the focus, which no backend gives", Document::app,
       [](json& j) { j["windows"][0]["focused"] = false; },
       "windows[0].focused: not supported by the shell"},
      {"of two faults, the first in the declaration is named", Document::app,
       [](json& j) {
         // The parsed object keeps its keys sorted, with `closable` before `maximizable`.
         // Expecting the error for `maximizable` shows that faults are not simply reported in key
         // order.
         j["windows"][0]["closable"] = 1;
         j["windows"][0]["maximizable"] = false;
       },
       "windows[0].maximizable: not supported by the shell"},
      {"minimum above the size", Document::app,
       [](json& j) { j["windows"][0]["min_inner_size"]["width"] = 1300; }, "inner_size"},
      {"other identifier", Document::app,
       [](json& j) { j["identity"]["identifier"] = "fr.lumivarden.autre"; }, "identifier"},
      {"package version apart", Document::app, [](json& j) { j["package"]["version"] = "1.2.0"; },
       "package.version"},
      {"local page not built in", Document::app,
       [](json& j) { j["build"]["local_pages"]["pages"][0]["path"] = "/other.html"; },
       "not built into the program"},
      {"icon of another size", Document::app,
       [](json& j) { j["build"]["window_icon"]["width"] = 16; }, "window_icon"},
      {"isolation asked for", Document::app,
       [](json& j) { j["security"]["isolated_command_channel"] = true; },
       "isolated_command_channel"},
      {"grant for the whole host", Document::capability,
       [](json& j) { j["remote_urls"] = {"https://lumivarden.fr/*"}; }, "remote_urls"},
      {"grant pattern without its star", Document::capability,
       [](json& j) { j["remote_urls"] = {"https://lumivarden.fr/app/"}; }, "remote_urls"},
      {"command list as text", Document::permissions,
       [](json& j) { j["permissions"][0]["allow"] = "print_raw"; }, "permissions[0].allow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed again for each case, so one change never carries over to the next.
    json app = json::parse(embedded::app_json);
    json permissions = json::parse(embedded::permissions_json);
    ASSERT_EQ(embedded::capabilities().size(), 1u);
    json capability = json::parse(embedded::capabilities()[0].bytes);
    // All three operands are `json` variables, so the conditional yields a reference and the
    // change is made in place, not on a temporary.
    c.change(c.document == Document::app           ? app
             : c.document == Document::permissions ? permissions
                                                   : capability);
    // Named strings, so the text lasts beyond the `build_context` call whether or not the
    // documents copy it.
    const std::string app_text = app.dump(), permissions_text = permissions.dump(),
                      capability_text = capability.dump();
    const embedded::File grants[] = {{"capabilities/main.json", capability_text}};
    auto built = build_context(ConfigDocuments{app_text, permissions_text, grants});
    if (c.error_mentions == nullptr) {
      EXPECT_TRUE(built) << built.error();
    } else {
      // Fatal, because `error()` is read next; it also ends the test, so the cases after this one
      // do not run.
      ASSERT_FALSE(built);
      EXPECT_NE(built.error().find(c.error_mentions), std::string::npos) << built.error();
    }
  }
}

// Each window setting of the shell's table is read from the declaration under its own name,
// into its own member, and none may be left out.
TEST(ConfigDocumentsTest, EachWindowSettingIsReadUnderItsName) {
  // The lambda returns a value and so cannot use `ASSERT_*`. After a failed build it hands back a
  // default `WindowConfig`, and the comparisons go on against that.
  const auto read_main_window = [](const json& app) {
    const std::string text = app.dump();
    auto built =
        build_context(ConfigDocuments{text, embedded::permissions_json, embedded::capabilities()});
    EXPECT_TRUE(built) << built.error();
    return built ? built->windows.at(0) : shell::WindowConfig{};
  };
  const json declared = json::parse(embedded::app_json);
  const shell::WindowConfig as_declared = read_main_window(declared);
  for (const shell::WindowSettingRow& setting : shell::kWindowSettings) {
    const std::string name(setting.name);
    SCOPED_TRACE(name);
    json changed = declared;
    json& value = changed["windows"][0][name];
    // Booleans are flipped and other settings become null, for example `resizable` from true to
    // false. Null must be accepted and must read differently from the declared value, so a new
    // non-boolean row in the table needs a declaration that is not null.
    value = value.is_boolean() ? json(!value.get<bool>()) : json(nullptr);
    const shell::WindowConfig read = read_main_window(changed);
    for (const shell::WindowSettingRow& other : shell::kWindowSettings) {
      // The table holds pointers to members of different types in a variant, and `std::visit`
      // compares each one with its own type.
      const bool differs = std::visit(
          [&](auto member) { return read.*member != as_declared.*member; }, other.member);
      // Comparing every member, not just the changed one, also catches two names crossed over or
      // one name read into two members.
      EXPECT_EQ(differs, other.name == setting.name) << other.name;
    }

    // Starts again from the declaration, so the missing key is the only fault.
    json without = declared;
    without["windows"][0].erase(name);
    const std::string text = without.dump();
    auto built =
        build_context(ConfigDocuments{text, embedded::permissions_json, embedded::capabilities()});
    ASSERT_FALSE(built);
    // The whole message is compared here; for `resizable` it is "app.json.windows[0].resizable:
    // missing".
    EXPECT_EQ(built.error(), "app.json.windows[0]." + name + ": missing");
  }
}

TEST(ConfigDocumentsTest, MalformedJsonIsAnErrorNotAnException) {
  // The text breaks off where a value should follow. nlohmann's `parse` throws on that by default,
  // and an exception that got out of `build_context` would fail this test.
  const embedded::File grants[] = {{"capabilities/main.json", "{\"identifier\": "}};
  auto built =
      build_context(ConfigDocuments{embedded::app_json, embedded::permissions_json, grants});
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find("capabilities/main.json: not valid JSON"), std::string::npos)
      << built.error();
}

}  // namespace
}  // namespace korvalis
