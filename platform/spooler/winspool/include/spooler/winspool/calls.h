#pragma once

// The Windows spooler's calls that the winspool implementation makes, one for one (UTF-16
// text, a per-thread last error, boolean outcomes), behind an interface so that its
// protocols (the two-call enumeration and default-printer queries, the level-2 records,
// the message lookups of a failure) run the same over winspool.drv and over the scripted
// calls of the tests, on any platform.

#include <cstddef>
#include <cstdint>
#include <string>

namespace spooler::winspool {

using Handle = void*;

// Windows error codes the protocols and their tests name.
namespace error {
inline constexpr std::uint32_t success = 0;
inline constexpr std::uint32_t file_not_found = 2;
inline constexpr std::uint32_t access_denied = 5;
inline constexpr std::uint32_t invalid_handle = 6;
inline constexpr std::uint32_t write_fault = 29;
inline constexpr std::uint32_t insufficient_buffer = 122;
inline constexpr std::uint32_t rpc_server_unavailable = 1722;
inline constexpr std::uint32_t invalid_printer_name = 1801;
}  // namespace error

// Where a message text is looked up.
enum class MessageTable {
  system,  // the system's message table
  ntdll,   // the NT status table (codes with the facility bit 0x10000000), ntdll.dll
           // loaded from the system's default directories for the lookup
  // The same table through the ntdll.dll already mapped into the process; when that
  // module is not found, the system table with the facility bit put back on the id.
  ntdll_loaded,
};

// The outcome of one message lookup.
struct MessageLookup {
  bool found = false;
  std::u16string text;             // as the table holds it, trailing line breaks included
  std::uint32_t lookup_error = 0;  // the last error the lookup left when not found
};

class Calls {
 public:
  virtual ~Calls() = default;

  // EnumPrintersW, level 2, local printers and printer connections. `buffer` may be null
  // with `size` 0 (size query). On return `needed` holds the bytes the full list needs
  // and `returned` the entries written (Level2Entry records, back to back, followed by
  // their strings).
  virtual bool enum_printers(std::byte* buffer, std::uint32_t size, std::uint32_t& needed,
                             std::uint32_t& returned) = 0;

  // GetDefaultPrinterW. With a null buffer, `size` receives the size in UTF-16 units
  // (terminator included); with a buffer of `size` units it receives the name.
  virtual bool get_default_printer(char16_t* buffer, std::uint32_t& size) = 0;

  // OpenPrinterW of `name` (NUL-terminated) with the default access.
  virtual bool open_printer(const char16_t* name, Handle& handle) = 0;

  // SetPrinterW with PRINTER_CONTROL_PURGE.
  virtual bool purge(Handle handle) = 0;

  // StartDocPrinterW, level 1; the job id, 0 on failure.
  virtual std::uint32_t start_doc(Handle handle, const char16_t* document_name,
                                  const char16_t* data_type) = 0;
  virtual bool start_page(Handle handle) = 0;
  virtual bool write(Handle handle, const void* data, std::uint32_t size,
                     std::uint32_t& written) = 0;
  virtual bool end_page(Handle handle) = 0;
  virtual bool end_doc(Handle handle) = 0;
  virtual bool close_printer(Handle handle) = 0;

  // GetLastError: the calling thread's last error, as left by the last failed call.
  virtual std::uint32_t last_error() = 0;

  // FormatMessageW of `id` in `table`, in the user's language.
  virtual MessageLookup format_message(std::uint32_t id, MessageTable table) = 0;
};

// winspool.drv and the system's message tables (Windows only).
Calls& system_calls();

}  // namespace spooler::winspool
