#pragma once

// The CUPS spooler's per-thread last error: a Windows-style code, for the printing code's
// "(0x8007…)" and "(os error …)" suffixes, together with the text CUPS gave for the same
// failure, which then stands in for the system message table's text.

#include <cstdint>
#include <string>

#include "spooler/api.h"

namespace spooler::cups {

// Windows codes used here that the seam does not list.
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_INVALID_DATATYPE = 1804;
inline constexpr std::uint32_t ERROR_INVALID_PRINTER_STATE = 1906;
// What FormatMessageW leaves when a table has no text for an id.
inline constexpr std::uint32_t ERROR_MR_MID_NOT_FOUND = 317;

// The Windows code for an IPP status that CUPS reported as a failure:
//   client-error-not-found                         1801 invalid printer name
//   client-error-gone                              1905 printer deleted
//   client-error-forbidden, -not-authenticated,
//   -not-authorized, authentication canceled       5    access denied
//   client-error-document-format-not-supported     1804 invalid data type
//   client-error-not-possible                      50   not supported
//   server-error-not-accepting-jobs                1906 invalid printer state
//   server-error-service-unavailable               1722 RPC server unavailable
//   server-error-device-error                      29   write fault
//   anything else                                  31   general failure
std::uint32_t error_for_ipp_status(int ipp_status);

// Records the failure of the calling thread's last spooler call.
void set_last_failure(std::uint32_t code, std::string text);

std::uint32_t last_failure_code();

// The recorded text when `id` is the recorded code, plain or as an HRESULT (the printing
// code asks for the HRESULT form too); otherwise not found, as for an id a message table
// does not hold.
MessageLookup last_failure_message(std::uint32_t id);

}  // namespace spooler::cups
