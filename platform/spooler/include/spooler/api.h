#pragma once

// The seam between the printing code and a print spooler, in printing's own terms: the
// printers and the default one, an opened printer whose queue can be purged, and one RAW
// job of one page on it. Every failure is the spooler's own, already worded the way the
// French messages append it, so the code above the seam is the same on every platform:
//   - the winspool implementation (platform/spooler/winspool) on Windows,
//   - the CUPS implementation (platform/spooler/cups) elsewhere,
//   - a scripted fake (platform/spooler/fake) for the printing code's tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace spooler {

// One printer as the spooler lists it. Texts are UTF-8; what the spooler does not give, or
// gives in a form that does not decode, is empty (so a printer may come without a name).
struct Printer {
  std::string name;
  std::string comment;
  std::string location;
  std::string port;
  std::string driver;
  std::uint32_t status_bits = 0;  // the Windows PRINTER_STATUS_* bits the printer's state sets
  std::uint32_t job_count = 0;

  friend bool operator==(const Printer&, const Printer&) = default;
};

// A failure of the spooler's own.
struct Failure {
  // The spooler's code for it: a Windows error code (winspool), an IPP status (CUPS).
  std::uint32_t code = 0;
  // The system's words for it with the code, as a French message appends them after « : »:
  // "Accès refusé. (0x80070005)" for a printer that cannot be read, opened or purged and
  // "Accès refusé. (os error 5)" for a job on Windows; CUPS's reason and its IPP status.
  std::string text;

  friend bool operator==(const Failure&, const Failure&) = default;
};

template <class T>
using Outcome = base::Result<T, Failure>;

// A job of one RAW document of one page on an opened printer: the bytes reach the printer
// unchanged. Destroying it ends the job (its page first, if that started) whatever became
// of the page, so what the spooler already holds is printed; the ending's own outcome
// is of use to no one and is dropped.
class Job {
 public:
  virtual ~Job() = default;

  virtual Outcome<void> start_page() = 0;
  // Hands `bytes` over in one call and answers how many the spooler took.
  virtual Outcome<std::uint32_t> write(std::span<const std::uint8_t> bytes) = 0;
};

// A printer opened with the access the spooler grants by default; closed when destroyed
// (after its jobs, which must not outlive it).
class OpenPrinter {
 public:
  virtual ~OpenPrinter() = default;

  // Deletes every job of the printer's queue.
  virtual Outcome<void> purge() = 0;
  // Starts a RAW job named `document_name` (UTF-8); one job at a time, as a document holds
  // its printer until it ends.
  virtual Outcome<std::unique_ptr<Job>> start_job(std::string_view document_name) = 0;
};

class Api {
 public:
  virtual ~Api() = default;

  // Local printers and printer connections, afresh, in the spooler's order.
  virtual Outcome<std::vector<Printer>> printers() = 0;

  // The user's default printer, or none when there is none or it cannot be read.
  virtual std::optional<std::string> default_printer() = 0;

  // Opens the printer named `name` (UTF-8).
  virtual Outcome<std::unique_ptr<OpenPrinter>> open_printer(std::string_view name) = 0;
};

// The platform's own spooler: winspool on Windows, CUPS elsewhere. Stateless.
Api& system_spooler();

}  // namespace spooler
