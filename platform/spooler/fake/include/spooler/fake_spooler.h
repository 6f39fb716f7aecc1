#pragma once

// A scripted spooler for the printing code's tests: the printers and the default printer
// are set up front, any step can be made to fail with a chosen Failure, and every step is
// recorded with its arguments. Opened printers and jobs are counted so a test can see that
// each one was ended.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spooler/api.h"
#include "spooler/testing/call_log.h"

namespace spooler {

class FakeSpooler : public Api {
 public:
  // Every step a failure can be injected into; the last two are recorded only.
  enum class Step {
    printers,
    default_printer,
    open,
    purge,
    start_job,
    start_page,
    write,
    end_job,  // a job ended (destroyed)
    close,    // an opened printer closed (destroyed)
  };

  // One recorded step. Only the members that the step has are filled in.
  struct Call {
    explicit Call(Step recorded) : step(recorded) {}

    Step step;
    bool ok = true;
    std::size_t printer = 0;        // which opening (1 for the first) the step acts on
    std::string name;               // printer name (open) or document name (start_job)
    const void* buffer = nullptr;   // write: the bytes handed over
    std::size_t size = 0;           // write: their count
  };

  // The refusal to open a printer that is not listed.
  static inline const Failure UNKNOWN_PRINTER{
      .code = 1801, .text = "Le nom de l'imprimante n'est pas valide. (0x80070709)"};

  // --- Script --------------------------------------------------------------------------
  void add_printer(Printer printer) { listed_.push_back(std::move(printer)); }
  // A printer with the usual members present; the others empty.
  void add_printer(std::string name, std::uint32_t status_bits = 0, std::uint32_t job_count = 0,
                   std::string port = "USB001", std::string driver = "Generic");
  std::vector<Printer>& listed() { return listed_; }

  void set_default_printer(std::optional<std::string> name) { default_ = std::move(name); }

  // Makes every later `step` fail with `failure` (default_printer then answers none).
  void fail(Step step, Failure failure) { failures_[step] = std::move(failure); }
  void succeed(Step step) { failures_.erase(step); }

  // write() succeeds but reports `written` bytes taken.
  void report_short_write(std::uint32_t written) { short_write_ = written; }

  // Whether write() keeps a copy of the bytes for written_bytes() (off for benchmarks).
  void keep_written_bytes(bool keep) { keep_written_ = keep; }

  // --- Observation ---------------------------------------------------------------------
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Step> steps() const { return testing::steps_of(calls_); }
  std::size_t count(Step step) const { return testing::count_of(calls_, step); }
  const Call* last(Step step) const { return testing::last_of(calls_, step); }
  std::size_t open_printers() const { return open_printers_; }
  std::size_t printers_opened() const { return printers_opened_; }
  std::size_t open_jobs() const { return open_jobs_; }
  const std::vector<std::uint8_t>& written_bytes() const { return written_; }
  void clear_calls() { calls_.clear(); }

  // --- Api -----------------------------------------------------------------------------
  Outcome<std::vector<Printer>> printers() override;
  std::optional<std::string> default_printer() override;
  Outcome<std::unique_ptr<OpenPrinter>> open_printer(std::string_view name) override;

 private:
  class Opened;
  class StartedJob;

  // Records `call`; the scripted failure of its step, if any.
  const Failure* record(Call call);

  std::vector<Printer> listed_;
  std::optional<std::string> default_;
  std::map<Step, Failure> failures_;
  std::optional<std::uint32_t> short_write_;
  bool keep_written_ = true;

  std::vector<Call> calls_;
  std::size_t open_printers_ = 0;
  std::size_t printers_opened_ = 0;
  std::size_t open_jobs_ = 0;
  std::vector<std::uint8_t> written_;
};

}  // namespace spooler
