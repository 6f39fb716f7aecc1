#include "spooler/cups/last_error.h"

#include <cups/ipp.h>

#include <utility>

#include "text/utf.h"

namespace spooler::cups {
namespace {

struct Failure {
  std::uint32_t code = error::success;
  std::string text;
};

// Per thread, like GetLastError: a failure on one thread never shows up on another.
thread_local Failure last_failure;

std::uint32_t hresult_from_win32(std::uint32_t code) {
  if (static_cast<std::int32_t>(code) <= 0) return code;
  return (code & 0x0000FFFFu) | 0x80070000u;
}

}  // namespace

std::uint32_t error_for_ipp_status(int ipp_status) {
  switch (static_cast<ipp_status_t>(ipp_status)) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      return error::invalid_printer_name;
    case IPP_STATUS_ERROR_GONE:
      return error::printer_deleted;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return error::access_denied;
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
      return ERROR_INVALID_DATATYPE;
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
      return error::not_supported;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return ERROR_INVALID_PRINTER_STATE;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return error::rpc_server_unavailable;
    case IPP_STATUS_ERROR_DEVICE:
      return error::write_fault;
    default:
      return ERROR_GEN_FAILURE;
  }
}

void set_last_failure(std::uint32_t code, std::string text) {
  last_failure = Failure{code, std::move(text)};
}

std::uint32_t last_failure_code() { return last_failure.code; }

MessageLookup last_failure_message(std::uint32_t id) {
  const Failure& failure = last_failure;
  const bool same = id == failure.code || id == hresult_from_win32(failure.code);
  if (!same || failure.text.empty()) {
    return MessageLookup{.found = false, .text = {}, .lookup_error = ERROR_MR_MID_NOT_FOUND};
  }
  return MessageLookup{.found = true, .text = text::utf8_to_utf16(failure.text), .lookup_error = 0};
}

}  // namespace spooler::cups
