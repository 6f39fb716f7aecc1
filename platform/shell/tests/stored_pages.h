#pragma once

// One page as this build stores its local pages, for the tests of the pages and of the
// site that serves them: "<p>Bonjour …</p>\n", compressed on Linux builds (Brotli), as it
// is on Windows builds.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/context.h"

namespace shell::stored_pages {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kParagraphText = "<p>Bonjour \xe2\x80\xa6</p>\n";

#ifdef _WIN32
inline const Bytes kStoredParagraph(kParagraphText.begin(), kParagraphText.end());
#else
// Written by the brotli tool at quality 11.
inline const Bytes kStoredParagraph = {0x21, 0x48, 0x00, 0x04, 0x3c, 0x70, 0x3e, 0x42,
                                       0x6f, 0x6e, 0x6a, 0x6f, 0x75, 0x72, 0x20, 0xe2,
                                       0x80, 0xa6, 0x3c, 0x2f, 0x70, 0x3e, 0x0a, 0x03};
#endif

inline LocalPage html_page(const char* path, const Bytes& stored) {
  return LocalPage{path, "text/html; charset=utf-8", stored};
}

}  // namespace shell::stored_pages
