#include "clear_print_queue.h"

#include <utility>

#include "commands.h"
#include "spooler.h"

namespace korvalis {

base::Result<std::uint32_t, std::string> clear_print_queue(spooler::Api& api,
                                                           std::string printer_name) {
  // The count is the queue as the lookup saw it; the purge itself reports none.
  auto printer = find_printer(api, printer_name);
  if (!printer) return base::Err{std::move(printer).error()};
  const std::uint32_t job_count = printer->job_count;

  auto opened = open_printer(api, printer_name);
  if (!opened) return base::Err{std::move(opened).error()};
  if (auto purged = (*opened)->purge(); !purged) {
    return base::Err{
        with_failure("Impossible de vider la file d'attente de « " + printer_name + " »",
                     purged.error())};
  }
  return job_count;
}

base::Result<std::uint32_t, std::string> clear_print_queue(spooler::Api& api,
                                                           const shell::CallingWindow& window,
                                                           std::string printer_name) {
  if (auto access = ensure_print_access(window); !access) {
    return base::Err{std::move(access).error()};
  }
  return clear_print_queue(api, std::move(printer_name));
}

}  // namespace korvalis
