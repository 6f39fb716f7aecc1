#pragma once

// A picture as a PNG file (1 bit per dot, a two-colour palette: white paper, black dots).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "receipt/bitmap.h"

namespace receipt {

base::Result<std::vector<std::uint8_t>, std::string> encode_png(const Bitmap& picture);
// An English message naming the file when it cannot be written.
base::Result<void, std::string> write_png(const Bitmap& picture, const std::filesystem::path& path);

}  // namespace receipt
