#pragma once

// Sends a ticket, bytes already written in the printer's own command language, to one
// printer as a single RAW job of a single page, so that no driver touches them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/invocation.h"
#include "spooler/api.h"

namespace korvalis {

// Largest ticket accepted (2 MiB).
inline constexpr std::size_t MAX_TICKET_BYTES = 2 * 1024 * 1024;

// The command body without the access guard (also used by the support tool). The ticket
// is taken by value so the caller can move it in: it reaches the spooler uncopied.
base::Result<void, std::string> print_raw(spooler::Api& api, std::string printer_name,
                                          std::vector<std::uint8_t> ticket);

// The command body as the page reaches it: the access guard first.
base::Result<void, std::string> print_raw(spooler::Api& api, const shell::CallingWindow& window,
                                          std::string printer_name,
                                          std::vector<std::uint8_t> ticket);

}  // namespace korvalis
