#pragma once

// The local pages built into an application, served by path at the shell's local origin.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/context.h"

namespace shell {

class LocalPages {
 public:
  // `pages` keep pointing at the bytes the program embeds; nothing is copied or decoded
  // until a page is asked for.
  explicit LocalPages(std::vector<LocalPage> pages);

  // The page at `path` ("/index.html"), or nullptr when there is none.
  const LocalPage* find(std::string_view path) const;

  // The content of the page at `path`, decompressed where the build stores it compressed
  // (Brotli on Linux builds). An unknown path or stored bytes that do not decode are an
  // error, never a partial page.
  base::Result<std::string, std::string> serve(std::string_view path) const;

 private:
  std::vector<LocalPage> pages_;
};

}  // namespace shell
