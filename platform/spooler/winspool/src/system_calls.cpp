// The Windows spooler's calls for real: every call forwards to winspool.drv (or to the
// system's message tables) with exactly the arguments the protocols hand down, and nothing
// is kept between calls.

#include <windows.h>
#include <winspool.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "spooler/winspool/calls.h"
#include "spooler/winspool/level2.h"
#include "spooler/winspool/winspool_spooler.h"

namespace spooler {
namespace winspool {
namespace {

// The enumeration buffer is read as is through Level2Entry, so the two layouts must be
// the same, member by member.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(Level2Entry) == sizeof(PRINTER_INFO_2W));
static_assert(alignof(Level2Entry) == alignof(PRINTER_INFO_2W));
#define KORVALIS_SAME_OFFSET(ours, theirs) \
  static_assert(offsetof(Level2Entry, ours) == offsetof(PRINTER_INFO_2W, theirs))
KORVALIS_SAME_OFFSET(server_name, pServerName);
KORVALIS_SAME_OFFSET(printer_name, pPrinterName);
KORVALIS_SAME_OFFSET(share_name, pShareName);
KORVALIS_SAME_OFFSET(port_name, pPortName);
KORVALIS_SAME_OFFSET(driver_name, pDriverName);
KORVALIS_SAME_OFFSET(comment, pComment);
KORVALIS_SAME_OFFSET(location, pLocation);
KORVALIS_SAME_OFFSET(dev_mode, pDevMode);
KORVALIS_SAME_OFFSET(separator_file, pSepFile);
KORVALIS_SAME_OFFSET(print_processor, pPrintProcessor);
KORVALIS_SAME_OFFSET(data_type, pDatatype);
KORVALIS_SAME_OFFSET(parameters, pParameters);
KORVALIS_SAME_OFFSET(security_descriptor, pSecurityDescriptor);
KORVALIS_SAME_OFFSET(attributes, Attributes);
KORVALIS_SAME_OFFSET(priority, Priority);
KORVALIS_SAME_OFFSET(default_priority, DefaultPriority);
KORVALIS_SAME_OFFSET(start_time, StartTime);
KORVALIS_SAME_OFFSET(until_time, UntilTime);
KORVALIS_SAME_OFFSET(status, Status);
KORVALIS_SAME_OFFSET(jobs, cJobs);
KORVALIS_SAME_OFFSET(average_ppm, AveragePPM);
#undef KORVALIS_SAME_OFFSET

constexpr DWORD NT_FACILITY_BIT = 0x10000000;

// The winspool prototypes predate const: they take LPWSTR for strings they only read.
LPWSTR wide(const char16_t* text) {
  return const_cast<LPWSTR>(reinterpret_cast<const wchar_t*>(text));
}

// One FormatMessageW lookup with a system-allocated buffer, so no message is cut short
// here; the printing code applies its own buffer limits to the text.
MessageLookup format(DWORD flags, HMODULE module, DWORD id) {
  LPWSTR allocated = nullptr;
  const DWORD length =
      FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module,
                     id, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  MessageLookup lookup;
  if (length == 0) {
    lookup.lookup_error = GetLastError();
  } else {
    lookup.found = true;
    lookup.text.assign(reinterpret_cast<const char16_t*>(allocated), length);
  }
  if (allocated != nullptr) LocalFree(allocated);
  return lookup;
}

class SystemCalls final : public Calls {
 public:
  bool enum_printers(std::byte* buffer, std::uint32_t size, std::uint32_t& needed,
                     std::uint32_t& returned) override {
    DWORD needed_bytes = needed;
    DWORD returned_count = returned;
    const BOOL ok =
        EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2,
                      reinterpret_cast<LPBYTE>(buffer), size, &needed_bytes, &returned_count);
    needed = needed_bytes;
    returned = returned_count;
    return ok != FALSE;
  }

  bool get_default_printer(char16_t* buffer, std::uint32_t& size) override {
    DWORD units = size;
    const BOOL ok = GetDefaultPrinterW(reinterpret_cast<LPWSTR>(buffer), &units);
    size = units;
    return ok != FALSE;
  }

  bool open_printer(const char16_t* name, Handle& handle) override {
    HANDLE opened = nullptr;
    const BOOL ok = OpenPrinterW(wide(name), &opened, nullptr);
    handle = opened;
    return ok != FALSE;
  }

  bool purge(Handle handle) override {
    return SetPrinterW(handle, 0, nullptr, PRINTER_CONTROL_PURGE) != FALSE;
  }

  std::uint32_t start_doc(Handle handle, const char16_t* document_name,
                          const char16_t* data_type) override {
    DOC_INFO_1W info{};
    info.pDocName = wide(document_name);
    info.pOutputFile = nullptr;
    info.pDatatype = wide(data_type);
    return StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&info));
  }

  bool start_page(Handle handle) override { return StartPagePrinter(handle) != FALSE; }

  bool write(Handle handle, const void* data, std::uint32_t size, std::uint32_t& written) override {
    DWORD written_bytes = 0;
    const BOOL ok = WritePrinter(handle, const_cast<void*>(data), size, &written_bytes);
    written = written_bytes;
    return ok != FALSE;
  }

  bool end_page(Handle handle) override { return EndPagePrinter(handle) != FALSE; }
  bool end_doc(Handle handle) override { return EndDocPrinter(handle) != FALSE; }
  bool close_printer(Handle handle) override { return ClosePrinter(handle) != FALSE; }

  std::uint32_t last_error() override { return GetLastError(); }

  MessageLookup format_message(std::uint32_t id, MessageTable table) override {
    switch (table) {
      case MessageTable::system:
        return format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id);
      case MessageTable::ntdll: {
        // A reference of our own, released at once; ntdll stays mapped regardless.
        HMODULE module = LoadLibraryExW(L"ntdll.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        auto lookup = format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE, module, id);
        if (module != nullptr) FreeLibrary(module);
        return lookup;
      }
      case MessageTable::ntdll_loaded: {
        HMODULE module = GetModuleHandleW(L"NTDLL.DLL");
        if (module == nullptr)
          return format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id | NT_FACILITY_BIT);
        return format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE, module, id);
      }
    }
    return format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id);
  }
};

}  // namespace

Calls& system_calls() {
  // Holds no state: one instance serves every thread.
  static SystemCalls calls;
  return calls;
}

}  // namespace winspool

Api& system_spooler() {
  // Holds no state either.
  static winspool::WinspoolSpooler spooler(winspool::system_calls());
  return spooler;
}

}  // namespace spooler
