#pragma once

// One level-2 printer entry as the spooler lays it out in an enumeration buffer: the
// 64-bit Windows layout, so the winspool buffer is read as is and the other
// implementations write the same bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spooler {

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

// What an implementation knows of one printer, before it is laid out.
struct PrinterRecordSource {
  std::optional<std::u16string> printer_name, comment, location, port_name, driver_name;
  std::uint32_t status = 0;
  std::uint32_t jobs = 0;
};

}  // namespace spooler
