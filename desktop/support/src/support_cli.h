#pragma once

// korvalis-support: the printing commands from a terminal, for a technician at a till.
// Each command calls the same body the page reaches (without the page's access guard,
// which has no window to check here) and prints the answer the page would get: the value
// as compact JSON on stdout, or the French message on stderr.
//
//   korvalis-support list
//   korvalis-support diagnose NAME
//   korvalis-support purge NAME
//   korvalis-support print NAME FILE
//   korvalis-support test-ticket NAME
//   korvalis-support preview TICKET [--paper 58|80] [--output FILE.png]   (ticket_preview.h)
//
// Exit status: 0 on success, 1 when the command fails, 2 for a usage error.

#include <iosfwd>
#include <string>
#include <vector>

#include "spooler/api.h"

namespace korvalis::support {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_COMMAND_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// `args` are the arguments after the program name, in UTF-8.
int run_support(const std::vector<std::string>& args, spooler::Api& api, std::ostream& out,
                std::ostream& err);

}  // namespace korvalis::support
