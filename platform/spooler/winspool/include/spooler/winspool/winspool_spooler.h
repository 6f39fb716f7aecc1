#pragma once

// The seam over the Windows spooler's calls:
//   - printers: the two-call level-2 enumeration (a size query, then one call with a
//     buffer of that size, never a third); a size query refused for another reason than
//     the buffer means no list was read at all (the spooler service is stopped);
//   - the default printer: the two-call GetDefaultPrinterW, the name decoded leniently;
//   - an opened printer closed when destroyed, a job of one RAW document of one page;
//   - failures: the status form for reading, opening and purging, the os form for a job
//     (failure.h), both made at once from the failed call's last error.
// Nothing is kept between calls.

#include "spooler/api.h"
#include "spooler/winspool/calls.h"

namespace spooler::winspool {

class WinspoolSpooler final : public Api {
 public:
  explicit WinspoolSpooler(Calls& calls) : calls_(calls) {}

  Outcome<std::vector<Printer>> printers() override;
  std::optional<std::string> default_printer() override;
  Outcome<std::unique_ptr<OpenPrinter>> open_printer(std::string_view name) override;

 private:
  Calls& calls_;
};

}  // namespace spooler::winspool
