#pragma once

// The printing commands' only road to the spooler's printer list and handles, and the
// two forms in which a spooler failure is appended to a French message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "spooler/api.h"

namespace korvalis {

// One printer of the level-2 enumeration. Texts are UTF-8; a member that was null or
// not well-formed UTF-16 is empty. `printer_name` is never empty.
struct SpoolerPrinter {
  std::string printer_name;
  std::string comment;
  std::string location;
  std::string port_name;
  std::string driver_name;
  std::uint32_t status_bits = 0;
  std::uint32_t job_count = 0;

  friend bool operator==(const SpoolerPrinter&, const SpoolerPrinter&) = default;
};

using PrinterList = std::vector<SpoolerPrinter>;

// Longest printer name the spooler accepts, in UTF-16 units without terminator.
inline constexpr std::size_t MAX_PRINTER_NAME_UNITS = 260;

// Reads `count` level-2 entries from the start of `buffer` (which must hold them and the
// strings they point to) into records, dropping the ones whose name comes out empty.
PrinterList printers_from_level2(const std::byte* buffer, std::uint32_t count);

// Local printers and printer connections, afresh, in the spooler's order.
base::Result<PrinterList, std::string> enumerate_printers(spooler::Api& api);

// The first printer whose name equals `printer_name` byte for byte.
base::Result<SpoolerPrinter, std::string> find_printer(spooler::Api& api,
                                                       std::string_view printer_name);

// Calls ClosePrinter; its outcome is of no use to anyone and is dropped.
void close_printer(spooler::Api& api, spooler::Handle handle);

// An open spooler handle, closed (exactly once) when it goes out of scope.
class PrinterHandle {
 public:
  PrinterHandle(spooler::Api& api, spooler::Handle handle) : api_(&api), handle_(handle) {}
  PrinterHandle(PrinterHandle&& other) noexcept
      : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
  PrinterHandle& operator=(PrinterHandle&&) = delete;
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  ~PrinterHandle() {
    if (handle_ != nullptr) close_printer(*api_, handle_);
  }

  spooler::Handle get() const { return handle_; }

 private:
  spooler::Api* api_;
  spooler::Handle handle_;
};

// Checks the name (not empty, not only white space, at most MAX_PRINTER_NAME_UNITS) and
// opens it with the access the spooler grants by default.
base::Result<PrinterHandle, std::string> open_printer(spooler::Api& api,
                                                      std::string_view printer_name);

// The last error as "{message} (0xHHHHHHHH)", the code in HRESULT form.
std::string hresult_error_text(spooler::Api& api);

// The last error as "{description} (os error {code})".
std::string os_error_text(spooler::Api& api);

// "L'imprimante « {printer_name} » est introuvable. Sélectionnez-la à nouveau."
std::string printer_not_found_text(std::string_view printer_name);

}  // namespace korvalis
