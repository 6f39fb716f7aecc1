#pragma once

// Scripted Windows spooler calls, for the tests of the winspool protocols and the fuzzing
// of the level-2 records, on any platform: printers, a default printer and message tables
// are set up front, any call can be made to fail with a chosen last error, and every call
// is recorded with its arguments. Handles are counted so a test can see that every handle
// opened was handed back.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "spooler/testing/call_log.h"
#include "spooler/winspool/calls.h"
#include "spooler/winspool/level2_writer.h"

namespace spooler::winspool {

class FakeCalls : public Calls {
 public:
  // Every place a failure can be injected. The two enumeration calls and the two
  // default-printer calls are told apart by their buffer: null for the size query.
  enum class Step {
    enum_size_query,
    enum_fill,
    default_size_query,
    default_name,
    open,
    purge,
    start_doc,
    start_page,
    write,
    end_page,
    end_doc,
    close,
    format_message,
  };

  // One recorded call. Only the members that the call has are filled in.
  struct Call {
    explicit Call(Step recorded) : step(recorded) {}

    Step step;
    bool ok = false;
    Handle handle = nullptr;
    const void* buffer = nullptr;             // enumeration / default-name buffer, or written data
    std::uint32_t size = 0;                   // buffer size in bytes (enumeration), units (default
                                              // printer) or the byte count handed to write()
    std::u16string name;                      // printer name (open) or document name (start_doc)
    std::optional<std::u16string> data_type;  // start_doc
    std::uint32_t message_id = 0;             // format_message
    MessageTable table = MessageTable::system;
  };

  // --- Script --------------------------------------------------------------------------
  void add_printer(PrinterRecordSource printer) { printers_.push_back(std::move(printer)); }
  // A printer with the usual members present; the others empty.
  void add_printer(std::u16string name, std::uint32_t status = 0, std::uint32_t jobs = 0,
                   std::u16string port = u"USB001", std::u16string driver = u"Generic");
  std::vector<PrinterRecordSource>& printers() { return printers_; }

  // The default printer's name as get_default_printer hands it out. With `terminated`
  // false the reported size counts only the name's units and no NUL is written.
  void set_default_printer(std::u16string name, bool terminated = true);

  void set_message(MessageTable table, std::uint32_t id, std::u16string text);

  // Makes every later call of `step` fail and leave `last_error`.
  void fail(Step step, std::uint32_t last_error);
  void succeed(Step step) { failures_.erase(step); }

  // The size query reports this many bytes instead of what the list needs (0 makes the
  // list look empty; less than needed imitates a list that grows before the second call).
  void report_needed_size(std::uint32_t bytes) { reported_needed_ = bytes; }

  // write() succeeds but reports `written` bytes taken.
  void report_short_write(std::uint32_t written) { short_write_ = written; }

  // Whether write() keeps a copy of the bytes for written_bytes() (off for benchmarks).
  void keep_written_bytes(bool keep) { keep_written_ = keep; }

  // --- Observation ---------------------------------------------------------------------
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Step> steps() const { return testing::steps_of(calls_); }
  std::size_t count(Step step) const { return testing::count_of(calls_, step); }
  const Call* last(Step step) const { return testing::last_of(calls_, step); }
  // Handles opened and not yet passed to close_printer (a failed close still counts as
  // handed back: the caller has done its part).
  std::size_t open_handles() const { return open_.size(); }
  std::size_t handles_opened() const { return opened_; }
  const std::vector<std::uint8_t>& written_bytes() const { return written_; }
  void clear_calls() { calls_.clear(); }

  // --- Calls ---------------------------------------------------------------------------
  bool enum_printers(std::byte* buffer, std::uint32_t size, std::uint32_t& needed,
                     std::uint32_t& returned) override;
  bool get_default_printer(char16_t* buffer, std::uint32_t& size) override;
  bool open_printer(const char16_t* name, Handle& handle) override;
  bool purge(Handle handle) override;
  std::uint32_t start_doc(Handle handle, const char16_t* document_name,
                          const char16_t* data_type) override;
  bool start_page(Handle handle) override;
  bool write(Handle handle, const void* data, std::uint32_t size, std::uint32_t& written) override;
  bool end_page(Handle handle) override;
  bool end_doc(Handle handle) override;
  bool close_printer(Handle handle) override;
  std::uint32_t last_error() override { return last_error_; }
  MessageLookup format_message(std::uint32_t id, MessageTable table) override;

 private:
  // Records `call`; when the script makes `call.step` fail, sets the last error and
  // returns false.
  bool record(Call call);
  bool fail_with(std::uint32_t error);
  // The printer behind an open handle, or null (and last error "invalid handle").
  PrinterRecordSource* printer_of(Handle handle);

  std::vector<PrinterRecordSource> printers_;
  std::optional<std::u16string> default_printer_;
  bool default_terminated_ = true;
  std::map<std::pair<MessageTable, std::uint32_t>, std::u16string> messages_;
  std::map<Step, std::uint32_t> failures_;
  std::optional<std::uint32_t> reported_needed_;
  std::optional<std::uint32_t> short_write_;
  bool keep_written_ = true;

  std::vector<Call> calls_;
  std::map<Handle, std::size_t> open_;  // handle -> index in printers_
  std::size_t opened_ = 0;
  std::uintptr_t next_handle_ = 0x1000;
  std::uint32_t next_job_ = 1;
  std::vector<std::uint8_t> written_;
  std::uint32_t last_error_ = 0;
};

}  // namespace spooler::winspool
