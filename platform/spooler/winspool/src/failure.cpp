/*
 * Turns a Windows error code into a Failure whose text carries the system's message. Both forms
 * pick a table through look_up, then trim and decode what it found. They differ in the id they
 * look up, the HRESULT or the raw code, and in their fallback text. The Failure keeps the caller's
 * error code unchanged in both.
 */
#include "spooler/winspool/failure.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "text/utf.h"

namespace spooler::winspool {
namespace {

// NT status codes wrapped as HRESULTs carry this bit; their text lives in ntdll's table.
constexpr std::uint32_t NT_FACILITY_BIT = 0x10000000u;

// The fixed buffer the os form formats into; a longer message does not fit and the
// lookup fails the way FormatMessageW does then.
constexpr std::size_t OS_MESSAGE_BUFFER_UNITS = 2048;

// `nt_table` is where NT status codes are looked up.
MessageLookup look_up(Calls& calls, std::uint32_t id, MessageTable nt_table) {
  // The table knows the status without the bit: 0xD0000022 is looked up as 0xC0000022.
  if ((id & NT_FACILITY_BIT) != 0) return calls.format_message(id & ~NT_FACILITY_BIT, nt_table);
  return calls.format_message(id, MessageTable::system);
}

void trim_trailing(std::u16string& message, std::u16string_view removable) {
  const auto end = message.find_last_not_of(removable);
  // A message made only of removable characters ends up empty.
  message.erase(end == std::u16string::npos ? 0 : end + 1);
}

}  // namespace

std::uint32_t hresult_from_win32(std::uint32_t error) {
  if (static_cast<std::int32_t>(error) <= 0) return error;
  // Keeps the low 16 bits: 5 becomes 0x80070005, and 1722 (0x6BA) becomes 0x800706BA.
  return (error & 0x0000FFFFu) | 0x80070000u;
}

Failure status_failure(Calls& calls, std::uint32_t error) {
  const std::uint32_t code = hresult_from_win32(error);
  auto lookup = look_up(calls, code, MessageTable::ntdll);
  std::string message;
  if (lookup.found) {
    trim_trailing(lookup.text, u"\t\n\v\f\r ");
    message = text::utf16_to_utf8_lenient(lookup.text);
  }
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "0x%08X", static_cast<unsigned>(code));
  // Also reached when the table's text was nothing but white space.
  if (message.empty()) return Failure{.code = error, .text = code_text};
  message += " (";
  message += code_text;
  message += ')';
  return Failure{.code = error, .text = std::move(message)};
}

Failure os_failure(Calls& calls, std::uint32_t error) {
  const auto signed_code = static_cast<std::int32_t>(error);
  auto lookup = look_up(calls, error, MessageTable::ntdll_loaded);
  // Measured before trimming, so trailing line breaks count. 2047 units still pass, which leaves
  // room for a terminator in 2048.
  if (lookup.found && lookup.text.size() >= OS_MESSAGE_BUFFER_UNITS) {
    lookup.found = false;
    lookup.lookup_error = error::insufficient_buffer;
  }
  std::string description;
  if (!lookup.found) {
    description = "OS Error " + std::to_string(signed_code) + " (FormatMessageW() returned error " +
                  std::to_string(static_cast<std::int32_t>(lookup.lookup_error)) + ")";
  } else {
    // Unlike the status form, a trailing vertical tab is kept here.
    trim_trailing(lookup.text, u"\t\n\f\r ");
    auto decoded = text::utf16_to_utf8(lookup.text);
    description = decoded ? std::move(decoded).value()
                          : "OS Error " + std::to_string(signed_code) +
                                " (FormatMessageW() returned invalid UTF-16)";
  }
  return Failure{.code = error,
                 .text = description + " (os error " + std::to_string(signed_code) + ")"};
}

}  // namespace spooler::winspool
