#pragma once

// Deletes every job waiting for one printer; answers how many the queue held.

#include <cstdint>
#include <string>

#include "base/result.h"
#include "shell/invocation.h"
#include "spooler/api.h"

namespace korvalis {

// The command body without the access guard (also used by the support tool).
base::Result<std::uint32_t, std::string> clear_print_queue(spooler::Api& api,
                                                           std::string printer_name);

// The command body as the page reaches it: the access guard first.
base::Result<std::uint32_t, std::string> clear_print_queue(spooler::Api& api,
                                                           const shell::CallingWindow& window,
                                                           std::string printer_name);

}  // namespace korvalis
