#pragma once

// The fixed configuration an application is built from: identity, windows, local pages,
// icon and permission tables. All of it is data; the program fills it once at start-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
};

// A declarative window: the shell creates it when its event loop is ready. Defaults are the
// shell's; the program sets what it needs. Not every platform honours every setting: the
// application is refused at build time when a window sets, away from its default, one that
// the platform's shell cannot give.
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
