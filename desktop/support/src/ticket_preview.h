#pragma once

// `korvalis-support preview TICKET [--paper 58|80] [--output FILE.png]`: the ticket as the
// printer would print it, without paper. The picture goes to FILE.png (by default the
// ticket's own name with .png); standard output gets the text it printed and its events,
// for a technician checking what a till sent or a developer checking a layout.
// On Windows, which has no renderer (platform/receipt is Linux's), it says so and fails.

#include <iosfwd>
#include <string>
#include <vector>

namespace korvalis::support {

// `operands` are the arguments after "preview". Returns the exit status; a usage error
// is EXIT_USAGE with nothing written, so that the caller prints the usage.
int preview_ticket(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err);

}  // namespace korvalis::support
