#pragma once

// Lays printers out the way a level-2 enumeration hands them back: Level2Entry records
// back to back at the start of the caller's buffer, then every string they point to
// (UTF-16, NUL-terminated). The buffer stays self-contained: all pointers point into it.
// The scripted calls answer with it, as the Windows spooler would.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "spooler/winspool/level2.h"

namespace spooler::winspool {

// What the script knows of one printer, before it is laid out; an absent member is a null
// pointer in the entry.
struct PrinterRecordSource {
  std::optional<std::u16string> printer_name, comment, location, port_name, driver_name;
  std::uint32_t status = 0;
  std::uint32_t jobs = 0;
};

// Bytes needed for `printers`: one entry each plus (length + 1) UTF-16 units per string
// member that is present. Not rounded: a caller that needs alignment rounds it itself.
std::size_t level2_size(std::span<const PrinterRecordSource> printers);

// The enumeration protocol: `needed` always receives the bytes the whole list needs
// (saturated at the 32-bit maximum). When `size` is at least that and `buffer` is not
// null, the list is written, `returned` receives the number of entries and the result is
// true; otherwise nothing is written, `returned` is 0 and the result is false (the caller
// reports an insufficient buffer). An empty list needs 0 bytes and always succeeds.
bool write_level2(std::span<const PrinterRecordSource> printers, std::byte* buffer,
                  std::uint32_t size, std::uint32_t& needed, std::uint32_t& returned);

}  // namespace spooler::winspool
