#include "print_raw.h"

#include <utility>

#include "commands.h"
#include "spooler.h"

namespace korvalis {
namespace {

constexpr char16_t DOCUMENT_NAME[] = u"Korvalis ticket";
constexpr char16_t RAW_DATA_TYPE[] = u"RAW";

std::string with_os_error(std::string what, spooler::Api& api) {
  return std::move(what) + " : " + os_error_text(api);
}

}  // namespace

base::Result<void, std::string> write_ticket_page(spooler::Api& api, spooler::Handle handle,
                                                  std::span<const std::uint8_t> ticket,
                                                  bool& page_started) {
  if (!api.start_page(handle)) {
    return base::Err{with_os_error("Impossible de démarrer la page", api)};
  }
  page_started = true;
  // One write for the whole ticket: a printer must never see half a ticket followed by
  // the start of the next one.
  const auto total = static_cast<std::uint32_t>(ticket.size());
  std::uint32_t written = 0;
  if (!api.write(handle, ticket.data(), total, written)) {
    return base::Err{with_os_error("L'envoi à l'imprimante a échoué", api)};
  }
  if (written != total) {
    return base::Err{"Envoi incomplet : " + std::to_string(written) + "/" + std::to_string(total) +
                     " octets transmis."};
  }
  return {};
}

base::Result<bool, std::string> print_raw(spooler::Api& api, std::string printer_name,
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
  auto handle = open_printer(api, printer_name);
  if (!handle) return base::Err{std::move(handle).error()};

  if (api.start_doc(handle->get(), DOCUMENT_NAME, RAW_DATA_TYPE) == 0) {
    return base::Err{with_os_error("Windows a refusé le travail d'impression", api)};
  }
  bool page_started = false;
  auto page = write_ticket_page(api, handle->get(), ticket, page_started);
  // The document is ended, never aborted, whatever became of the page: what the spooler
  // already holds is printed, and the handle is released by `handle` itself.
  if (page_started) (void)api.end_page(handle->get());
  (void)api.end_doc(handle->get());
  if (!page) return base::Err{std::move(page).error()};
  return true;
}

base::Result<bool, std::string> print_raw(spooler::Api& api, const shell::CallingWindow& window,
                                          std::string printer_name,
                                          std::vector<std::uint8_t> ticket) {
  if (auto access = ensure_print_access(window); !access) {
    return base::Err{std::move(access).error()};
  }
  return print_raw(api, std::move(printer_name), std::move(ticket));
}

}  // namespace korvalis
