#pragma once

// The fixed configuration an application is built from: identity, windows, local pages,
// icon and permission tables. All of it is data; the program fills it once at start-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/permissions.h"

namespace shell {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string author;
  std::string description;
  std::string package_name;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// A declarative window: the shell creates it when its event loop is ready. Defaults are the
// shell's; the program sets what it needs. Not every platform honours every setting: the
// application is refused at build time when a window sets, away from its default, one that
// the platform's shell cannot give: kWindowSettings, below, says which backend gives which.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string title;
  std::string url;  // external address opened at creation
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool centered = false;
  bool resizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focusable = true;
  bool decorations = true;
  bool incognito = false;  // a private web view: nothing kept between runs
  bool zoom_hotkeys = false;
  bool javascript = true;
};

// Which backends give a window setting: one flag per engine the shell has a backend for.
struct GivenBy {
  bool webkitgtk = false;
  bool webview2 = false;
};
inline constexpr GivenBy kEveryBackend{.webkitgtk = true, .webview2 = true};

// A window setting that a backend may or may not give. Its type and the shell's default are
// those of its WindowConfig member. The label, title, address and inner size, which every
// backend gives, have no row.
struct WindowSettingRow {
  std::string_view name;  // as the window declaration spells it
  std::variant<bool WindowConfig::*, std::optional<Size> WindowConfig::*> member;
  GivenBy given_by;
};

// Each such setting once. The program reads the window declaration through this table, the
// core refuses a window that sets one its backend does not give away from its default, and a
// backend's declaration of what it gives is its column here. Order is the declaration's.
inline constexpr WindowSettingRow kWindowSettings[] = {
    {"min_inner_size", &WindowConfig::min_inner_size, kEveryBackend},
    {"centred", &WindowConfig::centered, kEveryBackend},
    {"resizable", &WindowConfig::resizable, kEveryBackend},
    {"closable", &WindowConfig::closable, kEveryBackend},
    {"fullscreen", &WindowConfig::fullscreen, kEveryBackend},
    {"maximized", &WindowConfig::maximized, kEveryBackend},
    {"visible", &WindowConfig::visible, kEveryBackend},
    {"focusable", &WindowConfig::focusable, kEveryBackend},
    {"decorations", &WindowConfig::decorations, kEveryBackend},
    // A private web view needs a runtime interface the WebView2 backend does not declare.
    {"incognito", &WindowConfig::incognito, {.webkitgtk = true}},
    {"zoom_hotkeys", &WindowConfig::zoom_hotkeys, kEveryBackend},
    {"javascript", &WindowConfig::javascript, kEveryBackend},
};

// A local page built into the program, keyed by its path ("/index.html").
struct LocalPage {
  std::string path;
  std::string mime_type;
  std::span<const std::uint8_t> stored;  // as embedded (compressed on Linux builds)
};

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

struct Context {
  AppIdentity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::vector<LocalPage> local_pages;
  Icon default_icon;
  std::vector<PermissionManifest> manifests;
  std::vector<Capability> capabilities;
};

}  // namespace shell
