/*
 * Sizes and fills a level-2 enumeration buffer from scripted printers. write_level2 measures the
 * whole list with level2_size and refuses a buffer that is too small. It then writes entries from
 * the front while place moves one shared cursor through the string area behind them. Sizing and
 * placing must count the same bytes, because place checks no bounds.
 */
#include "spooler/winspool/level2_writer.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace spooler::winspool {
namespace {

// A present but empty string still costs 2 bytes for its terminator, just as place writes it.
std::size_t string_bytes(const std::optional<std::u16string>& text) {
  return text ? (text->size() + 1) * sizeof(char16_t) : 0;
}

// Copies `text` with its terminator to `cursor` and returns where it landed (null for an
// absent member). memcpy, because the caller's buffer need not be aligned for char16_t.
const char16_t* place(const std::optional<std::u16string>& text, std::byte*& cursor) {
  if (!text) return nullptr;
  auto* start = cursor;
  std::memcpy(cursor, text->data(), text->size() * sizeof(char16_t));
  cursor += text->size() * sizeof(char16_t);
  const char16_t terminator = u'\0';
  std::memcpy(cursor, &terminator, sizeof terminator);
  cursor += sizeof terminator;
  return reinterpret_cast<const char16_t*>(start);
}

}  // namespace

std::size_t level2_size(std::span<const PrinterRecordSource> printers) {
  std::size_t total = printers.size() * sizeof(Level2Entry);
  for (const auto& printer : printers) {
    total += string_bytes(printer.printer_name) + string_bytes(printer.comment) +
             string_bytes(printer.location) + string_bytes(printer.port_name) +
             string_bytes(printer.driver_name);
  }
  return total;
}

bool write_level2(std::span<const PrinterRecordSource> printers, std::byte* buffer,
                  std::uint32_t size, std::uint32_t& needed, std::uint32_t& returned) {
  const std::size_t total = level2_size(printers);
  constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
  // Set before any refusal, so a size query with a null buffer learns what to allocate.
  needed = static_cast<std::uint32_t>(total < most ? total : most);
  returned = 0;
  if (total == 0) return true;
  // Compares the unsaturated total: a list beyond the 32-bit maximum is refused even when `size`
  // equals the saturated `needed`.
  if (buffer == nullptr || total > size) return false;

  std::byte* strings = buffer + printers.size() * sizeof(Level2Entry);
  for (std::size_t i = 0; i < printers.size(); ++i) {
    const auto& source = printers[i];
    // Zeroed first, so members the source does not carry, such as server_name, stay null or 0.
    Level2Entry entry{};
    entry.printer_name = place(source.printer_name, strings);
    entry.comment = place(source.comment, strings);
    entry.location = place(source.location, strings);
    entry.port_name = place(source.port_name, strings);
    entry.driver_name = place(source.driver_name, strings);
    entry.status = source.status;
    entry.jobs = source.jobs;
    std::memcpy(buffer + i * sizeof(Level2Entry), &entry, sizeof entry);
  }
  returned = static_cast<std::uint32_t>(printers.size());
  return true;
}

}  // namespace spooler::winspool
