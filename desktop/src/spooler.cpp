/*
 * Wraps the spooler interface so that failures come back as French sentences. find_printer
 * searches the list that enumerate_printers has just read and passes its failure on unchanged,
 * which keeps "cannot read the printers" distinct from "not found". open_printer does not consult
 * the list, so a caller that needs a listed printer calls find_printer first, as print_raw does.
 */
#include "spooler.h"

#include <utility>

#include "text/utf.h"
#include "text/white_space.h"

namespace korvalis {
namespace {

bool is_invalid_name(std::string_view printer_name) {
  // Counts UTF-16 units, not bytes: "é" takes two bytes in UTF-8 but one unit here. Exactly 260
  // units is accepted.
  return printer_name.empty() || text::is_blank(printer_name) ||
         text::utf16_length(printer_name) > MAX_PRINTER_NAME_UNITS;
}

std::string printer_not_found_text(std::string_view printer_name) {
  std::string message = "L'imprimante « ";
  message += printer_name;
  message += " » est introuvable. Sélectionnez-la à nouveau.";
  return message;
}

}  // namespace

std::string with_failure(std::string_view what, const spooler::Failure& failure) {
  std::string message(what);
  message += " : ";
  message += failure.text;
  return message;
}

base::Result<PrinterList, std::string> enumerate_printers(spooler::Api& api) {
  auto printers = api.printers();
  if (!printers) {
    return base::Err{with_failure("Impossible de lire les imprimantes Windows", printers.error())};
  }
  // Lookups rely on this too: an empty requested name can match no entry and ends as not found.
  std::erase_if(*printers, [](const spooler::Printer& printer) { return printer.name.empty(); });
  return std::move(printers).value();
}

base::Result<spooler::Printer, std::string> find_printer(spooler::Api& api,
                                                         std::string_view printer_name) {
  auto printers = enumerate_printers(api);
  if (!printers) return base::Err{std::move(printers).error()};
  for (auto& printer : *printers) {
    if (printer.name == printer_name) return std::move(printer);
  }
  return base::Err{printer_not_found_text(printer_name)};
}

base::Result<std::unique_ptr<spooler::OpenPrinter>, std::string> open_printer(
    spooler::Api& api, std::string_view printer_name) {
  if (is_invalid_name(printer_name)) return base::Err{std::string("Nom d'imprimante invalide.")};
  auto opened = api.open_printer(printer_name);
  if (!opened) {
    std::string message = "Impossible d'ouvrir l'imprimante « ";
    message += printer_name;
    message += " »";
    return base::Err{with_failure(message, opened.error())};
  }
  return std::move(opened).value();
}

}  // namespace korvalis
