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

  auto handle = open_printer(api, printer_name);
  if (!handle) return base::Err{std::move(handle).error()};
  if (!api.purge(handle->get())) {
    // The last error is read before the handle closes.
    return base::Err{"Impossible de vider la file d'attente de « " + printer_name +
                     " » : " + hresult_error_text(api)};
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
