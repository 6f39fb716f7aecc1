/*
 * Builds the seam's Failure from an IPP status, with libcups's status text when the reason is
 * empty.
 */
#include "spooler/cups/failure.h"

#include <cups/ipp.h>

#include <cstdio>
#include <string>

namespace spooler::cups {

Failure failure(int ipp_status, std::string_view reason) {
  const auto status = static_cast<ipp_status_t>(ipp_status);
  std::string text(reason.empty() ? std::string_view(ippErrorString(status)) : reason);
  // Even eight hex digits need only 25 bytes, terminator included.
  char code[32];
  std::snprintf(code, sizeof code, " (IPP status 0x%04X)", static_cast<unsigned>(ipp_status));
  text += code;
  return Failure{.code = static_cast<std::uint32_t>(ipp_status), .text = std::move(text)};
}

}  // namespace spooler::cups
