#pragma once

// Cuts a ticket into text and commands (command_table.h) and runs each on the printer.

#include "printer.h"

namespace receipt {

void read_commands(Params ticket, Printer& printer);

}  // namespace receipt
