#pragma once

// Reads a ticket file for `korvalis-support print`.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace korvalis::support {

// At most `limit` bytes of the file: enough for the printing code to see that a larger
// ticket is too large, without loading a file of any size. A French message when the
// file cannot be read.
base::Result<std::vector<std::uint8_t>, std::string> read_ticket_file(
    const std::filesystem::path& path, std::size_t limit);

}  // namespace korvalis::support
