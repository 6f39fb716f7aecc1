#pragma once

// A Windows error code as the seam's Failure, in the two forms the French messages append,
// each with the system's message text in the user's language:
//
//   status form  "{message} (0xHHHHHHHH)", the code as an HRESULT (HRESULT_FROM_WIN32), or
//                the code alone when the table has no text for it: after a failure to read
//                the printers, to open one or to purge its queue;
//   os form      "{description} (os error N)", the code in signed decimal, the description
//                "OS Error N (FormatMessageW() returned error E)" when the lookup fails
//                (a text of 2048 units or more fails as with that fixed buffer: E = 122)
//                and "OS Error N (FormatMessageW() returned invalid UTF-16)" when its text
//                does not decode: after a failure of a job.
//
// NT status codes (the facility bit 0x10000000) are looked up in ntdll's table, which the
// two forms reach by different roads (MessageTable::ntdll, MessageTable::ntdll_loaded).

#include <cstdint>

#include "spooler/api.h"
#include "spooler/winspool/calls.h"

namespace spooler::winspool {

// Windows's HRESULT_FROM_WIN32: codes that already read as HRESULTs (0 and negatives)
// pass unchanged, the others get the Win32 facility and the failure bit.
std::uint32_t hresult_from_win32(std::uint32_t error);

Failure status_failure(Calls& calls, std::uint32_t error);
Failure os_failure(Calls& calls, std::uint32_t error);

}  // namespace spooler::winspool
