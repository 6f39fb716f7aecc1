#pragma once

// The files built into the program (see desktop/pages/CMakeLists.txt). Each view holds a
// file's bytes exactly and lives for the whole process.

#include <span>
#include <string_view>

namespace korvalis::embedded {

struct File {
  std::string_view name;
  std::string_view bytes;
};

// desktop/app/app.json and desktop/app/permissions.json.
extern const std::string_view app_json;
extern const std::string_view permissions_json;

// Every grant file of desktop/app/capabilities, named "capabilities/<file>.json".
std::span<const File> capabilities();

// The local pages that app.json lists, keyed by their path ("/index.html"), as stored:
// Brotli-compressed when local_pages_compressed is true, the plain file otherwise.
std::span<const File> local_pages();
extern const bool local_pages_compressed;

// The default window icon that app.json names: raw 8-bit RGBA rows, top row first.
extern const std::string_view window_icon_rgba;

}  // namespace korvalis::embedded
