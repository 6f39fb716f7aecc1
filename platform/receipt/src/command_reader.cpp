#include "command_reader.h"

#include <cstdio>

#include "command_table.h"

namespace receipt {
namespace {

// ESC, FS, GS and DLE start commands; the other control bytes are commands of one byte
// (LF, HT...) or nothing.
bool starts_command(std::uint8_t byte) {
  return byte == 0x1b || byte == 0x1c || byte == 0x1d || byte == 0x10;
}

std::string shown(Params bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

}  // namespace

void read_commands(Params ticket, Printer& printer) {
  std::size_t pos = 0;
  while (pos < ticket.size()) {
    const std::uint8_t byte = ticket[pos];
    printer.at(static_cast<int>(pos));
    if (byte >= 0x20) {
      printer.character(byte);
      ++pos;
      continue;
    }
    const Params rest = ticket.subspan(pos);
    const Command* command = command_at(rest);
    if (command == nullptr) {
      if (starts_command(byte) && rest.size() >= 2) {
        // The prefix alone is skipped; its unknown parameters, if any, print as text, as
        // on a printer that does not know the command either.
        printer.note(EventKind::unknown_command, shown(rest.first(2)));
        pos += 2;
      } else if (starts_command(byte)) {
        printer.note(EventKind::truncated_command, shown(rest));
        pos = ticket.size();
      } else {
        ++pos;  // NUL, BEL... print nothing
      }
      continue;
    }
    const Params after = rest.subspan(command->prefix.size());
    const auto length = command->length(after);
    if (!length || *length > after.size()) {
      printer.note(EventKind::truncated_command, std::string(command->name));
      return;
    }
    printer.named(command->name);
    (printer.*(command->run))(after.first(*length));
    pos += command->prefix.size() + *length;
  }
}

}  // namespace receipt
