#pragma once

// What Windows knows of one printer, with advice notes for a user whose tickets do not
// come out. A printer that is not listed is a normal outcome, described in the record.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/invocation.h"
#include "spooler/api.h"

namespace korvalis {

struct PrinterDiagnostic {
  std::string printer_name;
  bool found_in_list = false;
  std::vector<std::string> known_printers;
  std::string port;
  std::string driver;
  std::string status;
  std::optional<bool> work_offline;
  std::optional<std::uint32_t> queued_jobs;
  std::vector<std::string> notes;

  friend bool operator==(const PrinterDiagnostic&, const PrinterDiagnostic&) = default;
};

// {"printerName","spoolerRunning","foundInList","knownPrinters","port","driver","status",
//  "workOffline","queuedJobs","notes"}, in that order; absent optionals are null.
// "spoolerRunning" is always true: a diagnostic is only made from a list the spooler gave
// (otherwise the command fails), and the page reads the field.
void to_json(nlohmann::ordered_json& json, const PrinterDiagnostic& diagnostic);

// Whether the port sends to a file (or asks for one) instead of to a printer.
bool is_file_port(std::string_view port_name);

// The command body without the access guard (also used by the support tool).
base::Result<PrinterDiagnostic, std::string> printer_diagnostic(spooler::Api& api,
                                                                std::string printer_name);

// The command body as the page reaches it: the access guard first.
base::Result<PrinterDiagnostic, std::string> printer_diagnostic(spooler::Api& api,
                                                                const shell::CallingWindow& window,
                                                                std::string printer_name);

}  // namespace korvalis
