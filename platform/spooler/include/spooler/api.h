#pragma once

// The narrow seam between the printing code and a print spooler. Its calls mirror the
// Windows spooler's one for one (UTF-16 text, a per-thread last error, boolean
// outcomes), so the code above it is the same on every platform:
//   - the winspool implementation forwards to winspool.drv,
//   - the CUPS implementation gives the same semantics on a CUPS server,
//   - the scripted fake records every call for tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace spooler {

using Handle = void*;

// Windows error codes the implementations report through last_error().
namespace error {
inline constexpr std::uint32_t success = 0;
inline constexpr std::uint32_t file_not_found = 2;
inline constexpr std::uint32_t access_denied = 5;
inline constexpr std::uint32_t invalid_handle = 6;
inline constexpr std::uint32_t not_enough_memory = 8;
inline constexpr std::uint32_t write_fault = 29;
inline constexpr std::uint32_t not_supported = 50;
inline constexpr std::uint32_t invalid_parameter = 87;
inline constexpr std::uint32_t insufficient_buffer = 122;
inline constexpr std::uint32_t invalid_level = 124;
inline constexpr std::uint32_t rpc_server_unavailable = 1722;
inline constexpr std::uint32_t invalid_printer_name = 1801;
inline constexpr std::uint32_t printer_already_exists = 1802;
inline constexpr std::uint32_t invalid_printer_command = 1803;
inline constexpr std::uint32_t printer_deleted = 1905;
inline constexpr std::uint32_t spool_file_not_found = 3002;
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
  std::u16string text;           // as the table holds it, trailing line breaks included
  std::uint32_t lookup_error = 0;  // the last error the lookup left when not found
};

class Api {
 public:
  virtual ~Api() = default;

  // Level-2 enumeration of local printers and printer connections. `buffer` may be null
  // with `size` 0 (size query). On return `needed` holds the bytes the full list needs
  // and `returned` the entries written (spooler::Level2Entry records, back to back,
  // followed by their strings). False on failure, with last_error() set.
  virtual bool enum_printers(std::byte* buffer, std::uint32_t size, std::uint32_t& needed,
                             std::uint32_t& returned) = 0;

  // The user's default printer. With a null buffer, `size` receives the size in UTF-16
  // units (terminator included); with a buffer of `size` units it receives the name.
  virtual bool get_default_printer(char16_t* buffer, std::uint32_t& size) = 0;

  // Opens `name` (NUL-terminated UTF-16) with the default access; `handle` is set on success.
  virtual bool open_printer(const char16_t* name, Handle& handle) = 0;

  // Deletes every job of the printer's queue.
  virtual bool purge(Handle handle) = 0;

  // Starts a document of the given data type; returns the job id, 0 on failure.
  virtual std::uint32_t start_doc(Handle handle, const char16_t* document_name,
                                  const char16_t* data_type) = 0;
  virtual bool start_page(Handle handle) = 0;
  virtual bool write(Handle handle, const void* data, std::uint32_t size,
                     std::uint32_t& written) = 0;
  virtual bool end_page(Handle handle) = 0;
  virtual bool end_doc(Handle handle) = 0;
  virtual bool close_printer(Handle handle) = 0;

  // The calling thread's last error, as left by the last failed call.
  virtual std::uint32_t last_error() = 0;

  // Looks up the message text of `id` in `table`, in the user's language.
  virtual MessageLookup format_message(std::uint32_t id, MessageTable table) = 0;
};

// The platform's own spooler: winspool on Windows, CUPS elsewhere. Stateless.
Api& system_spooler();

}  // namespace spooler
