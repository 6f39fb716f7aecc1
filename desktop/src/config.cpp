#include "config.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "korvalis/embedded.h"

namespace korvalis {
namespace {

using nlohmann::json;

// A mistake in the configuration files. Thrown only inside this unit: build_context
// turns it, like the JSON library's own exceptions, into its error value.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one JSON object strictly: every setting the program knows must be present with
// its type, and a setting it does not know is refused, so that a misspelt key cannot
// quietly leave the shell's default in place.
class ObjectReader {
 public:
  ObjectReader(const json& value, std::string where) : object_(value), where_(std::move(where)) {
    if (!object_.is_object()) throw ConfigError(where_ + ": expected an object");
  }

  ObjectReader object(std::string_view key) { return ObjectReader(get(key), path(key)); }

  // An object, or nothing for null.
  std::optional<ObjectReader> optional_object(std::string_view key) {
    const json& value = get(key);
    if (value.is_null()) return std::nullopt;
    return ObjectReader(value, path(key));
  }

  std::string string(std::string_view key) {
    const json& value = get(key);
    if (!value.is_string()) fail(key, "expected a string");
    return value.get<std::string>();
  }

  bool boolean(std::string_view key) {
    const json& value = get(key);
    if (!value.is_boolean()) fail(key, "expected true or false");
    return value.get<bool>();
  }

  double positive_number(std::string_view key) {
    const json& value = get(key);
    if (!value.is_number() || !(value.get<double>() > 0)) fail(key, "expected a positive number");
    return value.get<double>();
  }

  std::uint32_t positive_integer(std::string_view key) {
    const json& value = get(key);
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0 ||
        value.get<std::uint64_t>() > 65535) {
      fail(key, "expected an integer from 1 to 65535");
    }
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }

  std::vector<std::string> strings(std::string_view key) {
    const json& value = get(key);
    if (!value.is_array()) fail(key, "expected an array of strings");
    std::vector<std::string> result;
    for (const json& item : value) {
      if (!item.is_string()) fail(key, "expected an array of strings");
      result.push_back(item.get<std::string>());
    }
    return result;
  }

  // An array of objects, each read by the caller.
  std::vector<ObjectReader> objects(std::string_view key) {
    const json& value = get(key);
    if (!value.is_array()) fail(key, "expected an array of objects");
    std::vector<ObjectReader> result;
    for (std::size_t i = 0; i < value.size(); ++i) {
      result.emplace_back(value[i], path(key) + "[" + std::to_string(i) + "]");
    }
    return result;
  }

  // A setting the shell leaves to its own default: it is written down to say so, and
  // giving it a value would promise something the shell does not do.
  void unset(std::string_view key) {
    if (!get(key).is_null()) fail(key, "the shell has no such setting; it must stay null");
  }

  // A setting that every platform's shell gives one way only: written down to say so, and
  // refused with what the shell gives instead when it asks for something else.
  void fixed(std::string_view key, bool value, std::string_view instead) {
    if (boolean(key) != value) fail(key, "not supported by the shell: " + std::string(instead));
  }

  // Refuses the settings that nobody read.
  void finish() const {
    for (const auto& [key, value] : object_.items()) {
      if (!read_.contains(key)) throw ConfigError(path(key) + ": unknown setting");
    }
  }

  [[noreturn]] void fail(std::string_view key, std::string_view problem) const {
    throw ConfigError(path(key) + ": " + std::string(problem));
  }

 private:
  const json& get(std::string_view key) {
    auto found = object_.find(std::string(key));
    if (found == object_.end()) throw ConfigError(path(key) + ": missing");
    read_.insert(std::string(key));
    return *found;
  }

  std::string path(std::string_view key) const { return where_ + "." + std::string(key); }

  const json& object_;
  std::string where_;
  std::set<std::string, std::less<>> read_;
};

json parse_document(std::string_view name, std::string_view text) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error& error) {
    throw ConfigError(std::string(name) + ": not valid JSON: " + error.what());
  }
}

shell::Size read_size(ObjectReader reader) {
  shell::Size size{reader.positive_number("width"), reader.positive_number("height")};
  reader.finish();
  return size;
}

// The window declaration's keys for what the shell has no setting for, each written down to
// say so: a flag every platform's shell gives one way only, refused with what it gives
// instead when asked for something else; a size it cannot give, refused the same way unless
// null; or one it leaves to its own default, which must stay null.
struct OnlyOneWay {
  bool value;
  std::string_view instead;
};
struct NoSuchSize {
  std::string_view instead;
};
struct LeftToTheShell {};
struct NotAShellSetting {
  std::string_view follows;  // the setting of shell::kWindowSettings it is read after
  std::string_view key;
  std::variant<OnlyOneWay, NoSuchSize, LeftToTheShell> rule;
};

// Read in the order the declaration lays its keys out, so that of two faults the first
// written is the one named.
constexpr NotAShellSetting kNotShellSettings[] = {
    {"min_inner_size", "max_inner_size", NoSuchSize{"windows have no maximum size"}},
    {"min_inner_size", "position", LeftToTheShell{}},
    {"resizable", "maximizable", OnlyOneWay{true, "windows can always be maximized"}},
    {"resizable", "minimizable", OnlyOneWay{true, "windows can always be minimized"}},
    {"visible", "focused", OnlyOneWay{true, "a window takes the focus when it is shown"}},
    {"decorations", "shadow", OnlyOneWay{true, "the system draws the window's shadow"}},
    {"decorations", "transparent", OnlyOneWay{false, "windows are opaque"}},
    {"decorations", "always_on_top", OnlyOneWay{false, "windows stack as the system decides"}},
    {"decorations", "always_on_bottom", OnlyOneWay{false, "windows stack as the system decides"}},
    {"decorations", "skip_taskbar", OnlyOneWay{false, "windows show in the task bar"}},
    {"decorations", "content_protected",
     OnlyOneWay{false, "window content is not protected from capture"}},
    {"decorations", "theme", LeftToTheShell{}},
    {"decorations", "background_colour", LeftToTheShell{}},
    {"incognito", "drag_drop", OnlyOneWay{true, "files dropped on the page reach the page"}},
    {"zoom_hotkeys", "browser_extensions", OnlyOneWay{false, "the web view runs no extensions"}},
    {"javascript", "autofill", OnlyOneWay{true, "the engine's form autofill stays as it is"}},
    {"javascript", "local_pages_secure_scheme",
     OnlyOneWay{false, "local pages are served over the plain scheme"}},
    {"javascript", "developer_tools", LeftToTheShell{}},
    {"javascript", "user_agent", LeftToTheShell{}},
    {"javascript", "browser_arguments", LeftToTheShell{}},
    {"javascript", "data_folder", LeftToTheShell{}},
    {"javascript", "proxy", LeftToTheShell{}},
    {"javascript", "parent", LeftToTheShell{}},
    {"javascript", "window_class", LeftToTheShell{}},
};

constexpr bool each_follows_a_shell_setting() {
  for (const NotAShellSetting& key : kNotShellSettings) {
    bool found = false;
    for (const shell::WindowSettingRow& setting : shell::kWindowSettings) {
      found = found || setting.name == key.follows;
    }
    if (!found) return false;
  }
  return true;
}
static_assert(each_follows_a_shell_setting(), "a key follows a setting of shell::kWindowSettings");

void read_setting(ObjectReader& window, std::string_view key, bool& value) {
  value = window.boolean(key);
}

void read_setting(ObjectReader& window, std::string_view key, std::optional<shell::Size>& value) {
  if (auto size = window.optional_object(key)) value = read_size(*size);
}

void check(ObjectReader& window, std::string_view key, const OnlyOneWay& rule) {
  window.fixed(key, rule.value, rule.instead);
}

void check(ObjectReader& window, std::string_view key, const NoSuchSize& rule) {
  if (window.optional_object(key)) {
    window.fail(key, "not supported by the shell: " + std::string(rule.instead));
  }
}

void check(ObjectReader& window, std::string_view key, LeftToTheShell) { window.unset(key); }

shell::WindowConfig read_window(ObjectReader window) {
  shell::WindowConfig config;
  config.label = window.string("label");
  config.create = window.boolean("create_at_start");
  config.title = window.string("title");
  config.url = window.string("url");
  config.inner_size = read_size(window.object("inner_size"));
  for (const shell::WindowSettingRow& setting : shell::kWindowSettings) {
    std::visit([&](auto member) { read_setting(window, setting.name, config.*member); },
               setting.member);
    for (const NotAShellSetting& other : kNotShellSettings) {
      if (other.follows != setting.name) continue;
      std::visit([&](const auto& rule) { check(window, other.key, rule); }, other.rule);
    }
  }
  window.finish();

  if (config.min_inner_size && (config.inner_size.width < config.min_inner_size->width ||
                                config.inner_size.height < config.min_inner_size->height)) {
    window.fail("inner_size", "smaller than min_inner_size");
  }
  return config;
}

std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::vector<shell::LocalPage> read_local_pages(ObjectReader local_pages) {
  local_pages.string("folder");  // where the build took them from; nothing to do at run time
  std::vector<shell::LocalPage> pages;
  for (ObjectReader page : local_pages.objects("pages")) {
    shell::LocalPage local;
    local.path = page.string("path");
    local.mime_type = page.string("mime_type");
    page.finish();
    const embedded::File* stored = nullptr;
    for (const embedded::File& file : embedded::local_pages()) {
      if (file.name == local.path) stored = &file;
    }
    if (stored == nullptr) page.fail("path", "this local page is not built into the program");
    local.stored = as_bytes(stored->bytes);
    pages.push_back(std::move(local));
  }
  local_pages.finish();
  return pages;
}

shell::Icon read_window_icon(ObjectReader icon) {
  icon.string("file");  // embedded by the build
  shell::Icon result;
  result.width = icon.positive_integer("width");
  result.height = icon.positive_integer("height");
  icon.finish();
  if (embedded::window_icon_rgba.size() != std::size_t{result.width} * result.height * 4) {
    icon.fail("file", "the built-in icon's size is not width x height x 4 bytes");
  }
  result.rgba = as_bytes(embedded::window_icon_rgba);
  return result;
}

void read_build(ObjectReader build, shell::Context& context) {
  context.local_pages = read_local_pages(build.object("local_pages"));
  if (build.strings("icons").empty()) build.fail("icons", "no icon file listed");
  context.default_icon = read_window_icon(build.object("window_icon"));
  ObjectReader runtime = build.object("web_view_runtime");
  runtime.string("install");  // read by the installer, not by the program
  runtime.boolean("silent");
  runtime.finish();
  build.finish();
}

// The shell offers no content security policy, isolation frame or global page API: the
// configuration has to say so, rather than ask for what would not happen.
void read_security(ObjectReader security) {
  security.unset("content_security_policy");
  security.unset("development_content_security_policy");
  if (security.boolean("isolated_command_channel")) {
    security.fail("isolated_command_channel", "not offered by the shell");
  }
  if (security.boolean("global_page_api"))
    security.fail("global_page_api", "not offered by the shell");
  security.finish();
}

void read_app(const json& document, shell::Context& context) {
  ObjectReader app(document, "app.json");

  ObjectReader identity = app.object("identity");
  context.identity.product_name = identity.string("product_name");
  context.identity.version = identity.string("version");
  context.identity.identifier = identity.string("identifier");
  identity.finish();
  if (context.identity.identifier != APP_IDENTIFIER) {
    identity.fail("identifier", "differs from the identifier the program is built with");
  }

  ObjectReader package = app.object("package");
  context.package.name = package.string("name");
  context.package.version = package.string("version");
  context.package.author = package.string("author");
  context.package.description = package.string("description");
  context.package.package_name = package.string("package_name");
  package.finish();
  if (context.package.version != context.identity.version) {
    package.fail("version", "differs from identity.version");
  }

  const shell::WindowConfig* main_window = nullptr;
  for (ObjectReader window : app.objects("windows")) {
    context.windows.push_back(read_window(window));
  }
  std::set<std::string_view> labels;
  for (const shell::WindowConfig& window : context.windows) {
    if (!labels.insert(window.label).second) {
      app.fail("windows", "two windows are labelled \"" + window.label + "\"");
    }
    if (window.label == MAIN_WINDOW_LABEL) main_window = &window;
  }
  if (main_window == nullptr) app.fail("windows", "no window labelled \"main\"");
  if (main_window->url != HOSTED_APP_URL) {
    app.fail("windows", "the main window must open the hosted application's address");
  }

  read_build(app.object("build"), context);
  read_security(app.object("security"));
  app.finish();
}

shell::PermissionManifest read_manifest(const json& document) {
  ObjectReader manifest(document, "permissions.json");
  shell::PermissionManifest result;  // the application's own commands: no prefix
  if (auto set = manifest.optional_object("default_set")) {
    result.default_permissions = set->strings("permissions");
    set->finish();
  }
  for (ObjectReader permission : manifest.objects("permissions")) {
    shell::Permission entry;
    entry.identifier = permission.string("identifier");
    entry.allow = permission.strings("allow");
    entry.deny = permission.strings("deny");
    permission.finish();
    result.permissions.push_back(std::move(entry));
  }
  manifest.finish();
  return result;
}

shell::Capability read_capability(std::string_view name, const json& document) {
  ObjectReader capability(document, std::string(name));
  shell::Capability result;
  result.identifier = capability.string("identifier");
  capability.string("description");  // for whoever reads the file
  result.windows = capability.strings("windows");
  result.web_views = capability.strings("web_views");
  result.local_pages = capability.boolean("local_pages");
  result.remote_urls = capability.strings("remote_urls");
  result.permissions = capability.strings("permissions");
  capability.finish();

  // Only the hosted application may be granted anything, and only under its own path.
  const std::string hosted_pattern = std::string(HOSTED_APP_URL) + "*";
  for (const std::string& pattern : result.remote_urls) {
    if (pattern != hosted_pattern) {
      capability.fail("remote_urls", "\"" + pattern + "\" is not " + hosted_pattern);
    }
  }
  return result;
}

}  // namespace

base::Result<shell::Context, std::string> build_context() {
  return build_context(
      ConfigDocuments{embedded::app_json, embedded::permissions_json, embedded::capabilities()});
}

base::Result<shell::Context, std::string> build_context(const ConfigDocuments& documents) {
  try {
    shell::Context context;
    read_app(parse_document("app.json", documents.app), context);
    context.manifests.push_back(
        read_manifest(parse_document("permissions.json", documents.permissions)));
    for (const embedded::File& file : documents.capabilities) {
      context.capabilities.push_back(
          read_capability(file.name, parse_document(file.name, file.bytes)));
    }
    return context;
  } catch (const ConfigError& error) {
    return base::Err{std::string(error.what())};
  } catch (const json::exception& error) {
    return base::Err{std::string("configuration: ") + error.what()};
  }
}

}  // namespace korvalis
