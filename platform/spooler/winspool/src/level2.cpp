/*
 * Decodes an enumeration buffer into Printer values, copying out one record at a time and
 * converting the strings it points to. member_text returns strings of its own, so the buffer is
 * needed only during the call.
 */
#include "spooler/winspool/level2.h"

#include <cstring>
#include <string>
#include <string_view>

#include "text/utf.h"

namespace spooler::winspool {
namespace {

std::string member_text(const char16_t* utf16) {
  // Must come first: building the view scans for the terminator and cannot take a null pointer.
  if (utf16 == nullptr) return {};
  auto decoded = text::utf16_to_utf8(std::u16string_view(utf16));
  return decoded ? std::move(decoded).value() : std::string();
}

}  // namespace

std::vector<Printer> printers_from_level2(const std::byte* buffer, std::uint32_t count) {
  std::vector<Printer> printers;
  printers.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // memcpy: the caller's buffer need not be aligned for the entry's pointers.
    Level2Entry entry;
    std::memcpy(&entry, buffer + std::size_t{i} * sizeof entry, sizeof entry);
    printers.push_back({
        .name = member_text(entry.printer_name),
        .comment = member_text(entry.comment),
        .location = member_text(entry.location),
        .port = member_text(entry.port_name),
        .driver = member_text(entry.driver_name),
        .status_bits = entry.status,
        .job_count = entry.jobs,
    });
  }
  return printers;
}

}  // namespace spooler::winspool
