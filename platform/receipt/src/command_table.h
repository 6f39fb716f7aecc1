#pragma once

// The ESC/POS commands this renderer knows: each one's prefix, how many parameter bytes
// follow it, and the printer's handler. Reading a ticket is a walk through this table
// (command_reader.h); the table is the one place a command is added.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "printer.h"

namespace receipt {

// How many parameter bytes follow the prefix, from the bytes after it; nothing when the
// ticket ends before that can be known.
using ParameterLength = std::optional<std::size_t> (*)(Params after_prefix);

struct Command {
  std::string_view prefix;  // the command's bytes, e.g. "\x1d(k"
  std::string_view name;    // as Epson's reference writes it, e.g. "GS ( k"
  ParameterLength length;
  void (Printer::*run)(Params);
};

std::span<const Command> command_table();

// The longest command whose prefix starts `bytes`; nullptr when none does.
const Command* command_at(Params bytes);

}  // namespace receipt
