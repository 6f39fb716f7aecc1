// The CUPS spooler's translations into Windows terms: queue state to status bits, IPP
// failures to error codes, and the per-thread message that stands in for the system's.

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "spooler/cups/last_error.h"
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

TEST(CupsLastError, IppFailuresMapToWindowsCodes) {
  // The mapping is many to one: three different access failures all become 5, so the IPP status
  // cannot be recovered from the code.
  const std::pair<ipp_status_t, std::uint32_t> cases[] = {
      {IPP_STATUS_ERROR_NOT_FOUND, 1801},
      {IPP_STATUS_ERROR_GONE, 1905},
      {IPP_STATUS_ERROR_FORBIDDEN, 5},
      {IPP_STATUS_ERROR_NOT_AUTHORIZED, 5},
      {IPP_STATUS_ERROR_NOT_AUTHENTICATED, 5},
      {IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, 1804},
      {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, 1906},
      {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, 1722},
      {IPP_STATUS_ERROR_DEVICE, 29},
      {IPP_STATUS_ERROR_INTERNAL, 31},
      {IPP_STATUS_ERROR_BAD_REQUEST, 31},
  };
  for (const auto& [status, code] : cases) {
    EXPECT_EQ(spooler::cups::error_for_ipp_status(status), code) << ippErrorString(status);
  }
}

TEST(CupsLastError, MessageIsFoundForTheCodeAndItsHresultOnly) {
  spooler::cups::set_last_failure(1801, "The printer or class does not exist.");
  EXPECT_EQ(spooler::cups::last_failure_code(), 1801u);
  // An HRESULT wraps a Win32 code as 0x80070000 | code, and 1801 is 0x709, hence 0x80070709.
  for (std::uint32_t id : {1801u, 0x80070709u}) {
    const auto lookup = spooler::cups::last_failure_message(id);
    EXPECT_TRUE(lookup.found) << id;
    EXPECT_EQ(lookup.text, u"The printer or class does not exist.") << id;
  }
  // 0x80070005 wraps a code that was not set. 0x80071801 has the decimal digits 1801 pasted into
  // hex, which is really code 6145, so it must miss too.
  for (std::uint32_t id : {0u, 5u, 0x80070005u, 0x80071801u}) {
    const auto lookup = spooler::cups::last_failure_message(id);
    EXPECT_FALSE(lookup.found) << id;
    EXPECT_EQ(lookup.lookup_error, 317u) << id;
  }
}

TEST(CupsLastError, AccentsSurviveAsUtf16) {
  // Each « takes two bytes in UTF-8 and ’ takes three, but one UTF-16 unit each, so widening byte
  // by byte would fail here. 1906 is 0x772.
  spooler::cups::set_last_failure(1906, "La destination « Ticket » n’accepte pas de tâche.");
  EXPECT_EQ(spooler::cups::last_failure_message(0x80070772).text,
            u"La destination « Ticket » n’accepte pas de tâche.");
}

TEST(CupsLastError, IsPerThread) {
  spooler::cups::set_last_failure(1722, "Host is down");
  // 99 is a value the thread must overwrite, so the 0 checked below can only come from its own
  // read.
  std::uint32_t seen_elsewhere = 99;
  // The join comes before the checks, so reading seen_elsewhere does not race with the thread. The
  // thread's own failure, 5, must leave this thread's 1722 untouched.
  std::thread([&] {
    seen_elsewhere = spooler::cups::last_failure_code();
    spooler::cups::set_last_failure(5, "Forbidden");
  }).join();
  EXPECT_EQ(seen_elsewhere, 0u);
  EXPECT_EQ(spooler::cups::last_failure_code(), 1722u);
  EXPECT_EQ(spooler::cups::last_failure_message(1722).text, u"Host is down");
}

}  // namespace
