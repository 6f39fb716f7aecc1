#include "spooler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "spooler/level2.h"
#include "text/utf.h"
#include "text/white_space.h"

namespace korvalis {
namespace {

// A member that is absent or not well-formed UTF-16 reads as empty: a half-decoded name
// could never be matched or opened again, so it is better not to show one.
std::string member_text(const char16_t* utf16) {
  if (utf16 == nullptr) return {};
  auto decoded = text::utf16_to_utf8(std::u16string_view(utf16));
  return decoded ? std::move(decoded).value() : std::string();
}

std::string append_error(std::string_view what, std::string_view error) {
  std::string message(what);
  message += " : ";
  message += error;
  return message;
}

bool is_invalid_name(std::string_view printer_name) {
  return printer_name.empty() || text::is_blank(printer_name) ||
         text::utf16_length(printer_name) > MAX_PRINTER_NAME_UNITS;
}

// Windows's HRESULT_FROM_WIN32: codes that already read as HRESULTs (0 and negatives)
// pass unchanged, the others get the Win32 facility and the failure bit.
std::uint32_t hresult_from_win32(std::uint32_t error) {
  if (static_cast<std::int32_t>(error) <= 0) return error;
  return (error & 0x0000FFFFu) | 0x80070000u;
}

// NT status codes wrapped as HRESULTs carry this bit; their text lives in ntdll's table.
constexpr std::uint32_t NT_FACILITY_BIT = 0x10000000u;

// `nt_table` is where NT status codes are looked up: the two error forms reach ntdll's
// table by different roads.
spooler::MessageLookup look_up(spooler::Api& api, std::uint32_t id,
                               spooler::MessageTable nt_table) {
  if ((id & NT_FACILITY_BIT) != 0) return api.format_message(id & ~NT_FACILITY_BIT, nt_table);
  return api.format_message(id, spooler::MessageTable::system);
}

void trim_trailing(std::u16string& message, std::u16string_view removable) {
  const auto end = message.find_last_not_of(removable);
  message.erase(end == std::u16string::npos ? 0 : end + 1);
}

// The fixed buffer the system form formats into; a longer message does not fit and the
// lookup fails the way FormatMessageW does then.
constexpr std::size_t OS_MESSAGE_BUFFER_UNITS = 2048;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER_CODE = 122;

// The enumeration's one failure text, made at once from the failed call's last error.
base::Err<std::string> read_failure(spooler::Api& api) {
  return base::Err{
      append_error("Impossible de lire les imprimantes Windows", hresult_error_text(api))};
}

}  // namespace

PrinterList printers_from_level2(const std::byte* buffer, std::uint32_t count) {
  PrinterList printers;
  printers.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    spooler::Level2Entry entry;
    std::memcpy(&entry, buffer + std::size_t{i} * sizeof entry, sizeof entry);
    SpoolerPrinter printer{
        .printer_name = member_text(entry.printer_name),
        .comment = member_text(entry.comment),
        .location = member_text(entry.location),
        .port_name = member_text(entry.port_name),
        .driver_name = member_text(entry.driver_name),
        .status_bits = entry.status,
        .job_count = entry.jobs,
    };
    if (!printer.printer_name.empty()) printers.push_back(std::move(printer));
  }
  return printers;
}

base::Result<PrinterList, std::string> enumerate_printers(spooler::Api& api) {
  // The size query is expected to "fail" with an insufficient buffer; only the size it
  // reports matters, and none at all means no printers. A refusal for any other reason
  // means no list was read at all (Windows: the spooler service is stopped; CUPS: the print
  // server cannot be reached): the cashier must hear that the printers cannot be read, not
  // that the chosen one has gone.
  std::uint32_t needed = 0;
  std::uint32_t returned = 0;
  if (!api.enum_printers(nullptr, 0, needed, returned) && needed == 0) {
    const std::uint32_t error = api.last_error();
    if (error != 0 && error != spooler::error::insufficient_buffer) return read_failure(api);
  }
  if (needed == 0) return PrinterList{};

  // Whole 64-bit words: zero-filled, aligned for the entries' pointers.
  std::vector<std::uint64_t> words((std::size_t{needed} + 7) / 8);
  auto* buffer = reinterpret_cast<std::byte*>(words.data());
  returned = 0;
  if (!api.enum_printers(buffer, needed, needed, returned)) return read_failure(api);
  const auto fits = static_cast<std::uint32_t>(words.size() * 8 / sizeof(spooler::Level2Entry));
  return printers_from_level2(buffer, std::min(returned, fits));
}

std::string printer_not_found_text(std::string_view printer_name) {
  std::string message = "L'imprimante « ";
  message += printer_name;
  message += " » est introuvable. Sélectionnez-la à nouveau.";
  return message;
}

base::Result<SpoolerPrinter, std::string> find_printer(spooler::Api& api,
                                                       std::string_view printer_name) {
  auto printers = enumerate_printers(api);
  if (!printers) return base::Err{std::move(printers).error()};
  for (auto& printer : *printers) {
    if (printer.printer_name == printer_name) return std::move(printer);
  }
  return base::Err{printer_not_found_text(printer_name)};
}

void close_printer(spooler::Api& api, spooler::Handle handle) { (void)api.close_printer(handle); }

base::Result<PrinterHandle, std::string> open_printer(spooler::Api& api,
                                                      std::string_view printer_name) {
  if (is_invalid_name(printer_name)) return base::Err{std::string("Nom d'imprimante invalide.")};
  const std::u16string name = text::utf8_to_utf16(printer_name);  // c_str() terminates it
  spooler::Handle handle = nullptr;
  if (!api.open_printer(name.c_str(), handle)) {
    std::string message = "Impossible d'ouvrir l'imprimante « ";
    message += printer_name;
    message += " »";
    return base::Err{append_error(message, hresult_error_text(api))};
  }
  return PrinterHandle(api, handle);
}

std::string hresult_error_text(spooler::Api& api) {
  const std::uint32_t code = hresult_from_win32(api.last_error());
  auto lookup = look_up(api, code, spooler::MessageTable::ntdll);
  std::string message;
  if (lookup.found) {
    trim_trailing(lookup.text, u"\t\n\v\f\r ");
    message = text::utf16_to_utf8_lenient(lookup.text);
  }
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "0x%08X", static_cast<unsigned>(code));
  if (message.empty()) return code_text;
  message += " (";
  message += code_text;
  message += ')';
  return message;
}

std::string os_error_text(spooler::Api& api) {
  const std::uint32_t code = api.last_error();
  const auto signed_code = static_cast<std::int32_t>(code);
  auto lookup = look_up(api, code, spooler::MessageTable::ntdll_loaded);
  if (lookup.found && lookup.text.size() >= OS_MESSAGE_BUFFER_UNITS) {
    lookup.found = false;
    lookup.lookup_error = ERROR_INSUFFICIENT_BUFFER_CODE;
  }
  std::string description;
  if (!lookup.found) {
    description = "OS Error " + std::to_string(signed_code) + " (FormatMessageW() returned error " +
                  std::to_string(static_cast<std::int32_t>(lookup.lookup_error)) + ")";
  } else {
    trim_trailing(lookup.text, u"\t\n\f\r ");
    auto decoded = text::utf16_to_utf8(lookup.text);
    description = decoded ? std::move(decoded).value()
                          : "OS Error " + std::to_string(signed_code) +
                                " (FormatMessageW() returned invalid UTF-16)";
  }
  return description + " (os error " + std::to_string(signed_code) + ")";
}

}  // namespace korvalis
