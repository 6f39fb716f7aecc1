#include "print_raw.h"

#include <utility>

#include "commands.h"
#include "spooler.h"

namespace korvalis {
namespace {

constexpr char DOCUMENT_NAME[] = "Korvalis ticket";

// The job's one page: started, then the whole ticket handed over in a single write.
base::Result<void, std::string> write_ticket_page(spooler::Job& job,
                                                  const std::vector<std::uint8_t>& ticket) {
  if (auto page = job.start_page(); !page) {
    return base::Err{with_failure("Impossible de démarrer la page", page.error())};
  }
  // One write for the whole ticket: a printer must never see half a ticket followed by
  // the start of the next one.
  auto written = job.write(ticket);
  if (!written) {
    return base::Err{with_failure("L'envoi à l'imprimante a échoué", written.error())};
  }
  if (*written != ticket.size()) {
    return base::Err{"Envoi incomplet : " + std::to_string(*written) + "/" +
                     std::to_string(ticket.size()) + " octets transmis."};
  }
  return {};
}

}  // namespace

base::Result<void, std::string> print_raw(spooler::Api& api, std::string printer_name,
                                          std::vector<std::uint8_t> ticket) {
  if (ticket.empty()) return base::Err{std::string("Le ticket à imprimer est vide.")};
  if (ticket.size() > MAX_TICKET_BYTES) {
    return base::Err{std::string("Le ticket dépasse la taille maximale autorisée (2 Mo).")};
  }
  // Only proof that the printer is listed: opening an unlisted name could reach a
  // printer the user never chose.
  if (auto listed = find_printer(api, printer_name); !listed) {
    return base::Err{std::move(listed).error()};
  }
  auto printer = open_printer(api, printer_name);
  if (!printer) return base::Err{std::move(printer).error()};

  auto job = (*printer)->start_job(DOCUMENT_NAME);
  if (!job) {
    return base::Err{with_failure("Windows a refusé le travail d'impression", job.error())};
  }
  // Whatever becomes of the page, the job ends (it is never aborted: what the spooler
  // already holds is printed) before the printer closes, as it was opened after it.
  return write_ticket_page(**job, ticket);
}

base::Result<void, std::string> print_raw(spooler::Api& api, const shell::CallingWindow& window,
                                          std::string printer_name,
                                          std::vector<std::uint8_t> ticket) {
  if (auto access = ensure_print_access(window); !access) {
    return base::Err{std::move(access).error()};
  }
  return print_raw(api, std::move(printer_name), std::move(ticket));
}

}  // namespace korvalis
