#pragma once

// The native end of the page command channel: the four printing commands, the decoding
// of their arguments, the reply envelope, and the access guard every command runs first.

#include <array>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/invocation.h"
#include "spooler/api.h"

namespace korvalis {

struct CommandName {
  std::string_view command;        // as the page invokes it
  std::string_view bridge_method;  // as the page bridge exposes it
};

inline constexpr CommandName LIST_PRINTERS_COMMAND{"list_printers", "listPrinters"};
inline constexpr CommandName PRINTER_DIAGNOSTIC_COMMAND{"printer_diagnostic", "printerDiagnostic"};
inline constexpr CommandName CLEAR_PRINT_QUEUE_COMMAND{"clear_print_queue", "clearPrintQueue"};
inline constexpr CommandName PRINT_RAW_COMMAND{"print_raw", "printRaw"};
inline constexpr std::array<CommandName, 4> PRINT_COMMANDS{
    LIST_PRINTERS_COMMAND, PRINTER_DIAGNOSTIC_COMMAND, CLEAR_PRINT_QUEUE_COMMAND,
    PRINT_RAW_COMMAND};

// Keys of the page's argument object.
inline constexpr std::string_view PRINTER_NAME_KEY = "printerName";
inline constexpr std::string_view BYTES_KEY = "bytes";

// The application's command handler, on the platform's own spooler.
bool dispatch_command(shell::Invocation& invocation);

// The handler on a given spooler. False, without a reply, for a name that is none of the
// four commands; otherwise true once the page's promise has been answered.
bool dispatch_command_with(shell::Invocation& invocation, spooler::Api& api);

// Admits only the "main" web view while it shows a trusted address of the application.
// The refusal is the French message the page shows.
base::Result<void, std::string> ensure_print_access(const shell::CallingWindow& window);

}  // namespace korvalis
