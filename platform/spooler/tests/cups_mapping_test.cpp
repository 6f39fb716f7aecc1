// The CUPS spooler's translations into the seam's terms: queue state to status bits, and
// CUPS's failures as they are appended to a French message.

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "spooler/cups/failure.h"
#include "spooler/cups/printer_status.h"

namespace {

using spooler::cups::printer_status_bits;

// One row of the table: state and reasons go in, and bits is the whole mask expected back. The
// comparison is exact, so a surplus bit fails a row just as a missing one does. The states are IPP
// printer-state values: 3 idle, 4 processing, 5 stopped.
struct StatusCase {
  int state;
  std::vector<std::string_view> reasons;
  std::uint32_t bits;
};

TEST(CupsPrinterStatus, StateAndReasonsGiveWindowsBits) {
  // The severity suffix matters twice: it is stripped to find the keyword, and "-error" also adds
  // 0x2. So "media-empty-error" gives 0x10 | 0x2 = 0x12, while "input-tray-missing-warning" gives
  // plain 0x40. Bits from the state and from several reasons are ORed together.
  const StatusCase cases[] = {
      {3, {"none"}, 0},
      {3, {}, 0},
      {4, {"none"}, 0x00000400},
      {5, {"paused"}, 0x00000001},
      {3, {"moving-to-paused"}, 0x00000001},
      {3, {"offline-report"}, 0x00000080},
      {3, {"offline"}, 0x00000080},
      {3, {"media-empty-error"}, 0x00000010 | 0x00000002},
      {3, {"media-needed"}, 0x00000010},
      {3, {"media-jam-error"}, 0x00000008 | 0x00000002},
      {3, {"input-tray-missing-warning"}, 0x00000040},
      {3, {"door-open-error"}, 0x00400000 | 0x00000002},
      {3, {"cover-open"}, 0x00400000},
      {3, {"interlock-open-report"}, 0x00400000},
      {3, {"toner-low-report"}, 0x00020000},
      {3, {"marker-supply-low-warning"}, 0x00020000},
      {3, {"toner-empty-error"}, 0x00040000 | 0x00000002},
      {3, {"marker-supply-empty-warning"}, 0x00040000},
      {3, {"output-area-full"}, 0x00000800},
      {3, {"spool-area-full"}, 0x00200000},
      {3, {"deactivated"}, 0x00001000},
      {3, {"connecting-to-device"}, 0x00002000},
      {4, {"offline-report", "media-jam-warning", "toner-low"}, 0x400 | 0x80 | 0x8 | 0x20000},
      // Unknown keywords and vendor ones add nothing, unless they are errors.
      {3, {"cups-insecure-filter-warning"}, 0},
      {3, {"com.example-frobnicated-error"}, 0x00000002},
      // A suffix on its own, or a keyword only resembling a known one, is not that keyword.
      {3, {"-error"}, 0},
      {3, {"offline-reported"}, 0},
      {3, {"media-jammed"}, 0},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The empty check guards
  // front(), which is undefined on an empty vector.
  for (const auto& c : cases) {
    EXPECT_EQ(printer_status_bits(c.state, c.reasons), c.bits)
        << "state " << c.state << ", first reason "
        << (c.reasons.empty() ? std::string_view("(none)") : c.reasons.front());
  }
}

TEST(CupsFailure, IsCupsReasonAndItsIppStatus) {
  struct Case {
    ipp_status_t status;
    const char* reason;
    spooler::Failure expected;
  };
  const Case cases[] = {
      {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, "Destination \"Ticket_Ferme\" is not accepting jobs.",
       {0x0506, "Destination \"Ticket_Ferme\" is not accepting jobs. (IPP status 0x0506)"}},
      {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, "Host is down",
       {0x0502, "Host is down (IPP status 0x0502)"}},
      {IPP_STATUS_ERROR_NOT_FOUND, "The printer or class does not exist.",
       {0x0406, "The printer or class does not exist. (IPP status 0x0406)"}},
      // Accents survive as they are.
      {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, "La destination « Ticket » n’accepte pas de tâche.",
       {0x0506, "La destination « Ticket » n’accepte pas de tâche. (IPP status 0x0506)"}},
      // No reason: the status's own name stands in for it.
      {IPP_STATUS_ERROR_FORBIDDEN, "", {0x0401, "client-error-forbidden (IPP status 0x0401)"}},
      {IPP_STATUS_ERROR_INTERNAL, "", {0x0500, "server-error-internal-error (IPP status 0x0500)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spooler::cups::failure(c.status, c.reason), c.expected) << ippErrorString(c.status);
  }
}

}  // namespace
