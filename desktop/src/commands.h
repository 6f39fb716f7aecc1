#pragma once

// The native end of the page command channel: the four printing commands, the decoding
// of their arguments, the reply envelope, and the access guard every command runs first.

#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/invocation.h"
#include "spooler/api.h"

namespace korvalis {

// A command as the page invokes it (print_bridge.js names each for window.electron).
struct CommandName {
  std::string_view command;
};

inline constexpr CommandName LIST_PRINTERS_COMMAND{"list_printers"};
inline constexpr CommandName PRINTER_DIAGNOSTIC_COMMAND{"printer_diagnostic"};
inline constexpr CommandName CLEAR_PRINT_QUEUE_COMMAND{"clear_print_queue"};
inline constexpr CommandName PRINT_RAW_COMMAND{"print_raw"};

// The page's answer to a command that succeeds without a value of its own (a ticket sent).
inline constexpr bool DONE_REPLY = true;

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
