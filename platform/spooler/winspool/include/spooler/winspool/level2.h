#pragma once

// One level-2 printer entry as the Windows spooler lays it out in an enumeration buffer
// (PRINTER_INFO_2W of 64-bit Windows, checked member by member where winspool.h is at
// hand), and its decoding into the seam's printers.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spooler/api.h"

namespace spooler::winspool {

struct Level2Entry {
  const char16_t* server_name;
  const char16_t* printer_name;
  const char16_t* share_name;
  const char16_t* port_name;
  const char16_t* driver_name;
  const char16_t* comment;
  const char16_t* location;
  void* dev_mode;
  const char16_t* separator_file;
  const char16_t* print_processor;
  const char16_t* data_type;
  const char16_t* parameters;
  void* security_descriptor;
  std::uint32_t attributes;
  std::uint32_t priority;
  std::uint32_t default_priority;
  std::uint32_t start_time;
  std::uint32_t until_time;
  std::uint32_t status;
  std::uint32_t jobs;
  std::uint32_t average_ppm;
};

// Reads `count` entries from the start of `buffer` (which must hold them and the strings
// they point to), in order. A member that is null or not well-formed UTF-16 reads as
// empty: a half-decoded name could never be matched or opened again.
std::vector<Printer> printers_from_level2(const std::byte* buffer, std::uint32_t count);

}  // namespace spooler::winspool
