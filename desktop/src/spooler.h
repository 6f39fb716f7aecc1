#pragma once

// The printing commands' only road to the spooler: the printers they may name, and an
// opened printer, with the French messages of their failures.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "spooler/api.h"

namespace korvalis {

using PrinterList = std::vector<spooler::Printer>;

// Longest printer name the spooler accepts, in UTF-16 units without terminator.
inline constexpr std::size_t MAX_PRINTER_NAME_UNITS = 260;

// Local printers and printer connections, afresh, in the spooler's order; a printer
// without a name (or whose name did not decode) can be neither shown nor chosen, and is
// left out.
base::Result<PrinterList, std::string> enumerate_printers(spooler::Api& api);

// The first printer whose name equals `printer_name` byte for byte; none is "L'imprimante
// « {printer_name} » est introuvable. Sélectionnez-la à nouveau."
base::Result<spooler::Printer, std::string> find_printer(spooler::Api& api,
                                                         std::string_view printer_name);

// Checks the name (not empty, not only white space, at most MAX_PRINTER_NAME_UNITS) and
// opens it with the access the spooler grants by default.
base::Result<std::unique_ptr<spooler::OpenPrinter>, std::string> open_printer(
    spooler::Api& api, std::string_view printer_name);

// "{what} : {the spooler's text for the failure}".
std::string with_failure(std::string_view what, const spooler::Failure& failure);

}  // namespace korvalis
