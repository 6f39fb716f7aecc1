#include "printer_diagnostic.h"

#include <algorithm>
#include <utility>

#include "commands.h"
#include "list_printers.h"
#include "spooler.h"

namespace korvalis {
namespace {

constexpr std::uint32_t PRINTER_STATUS_OFFLINE = 0x00000080;

bool starts_with_ascii_upper(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), name.begin(), [](char upper, char c) {
    return upper == ((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  });
}

std::vector<std::string> found_notes(const spooler::Printer& printer) {
  std::vector<std::string> notes;
  if ((printer.status_bits & PRINTER_STATUS_OFFLINE) != 0) {
    notes.emplace_back(
        "Windows considère cette imprimante hors ligne. Vérifiez le câble et désactivez « "
        "Utiliser l'imprimante hors connexion ».");
  }
  if (printer.job_count != 0) {
    notes.push_back(std::to_string(printer.job_count) +
                    " travail(aux) sont présents dans la file d'attente.");
  }
  if (is_file_port(printer.port)) {
    notes.push_back("Le port « " + printer.port +
                    " » écrit dans un fichier, pas vers une imprimante physique.");
  }
  return notes;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const PrinterDiagnostic& diagnostic) {
  const auto optional = [](const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  json = nlohmann::ordered_json{
      {"printerName", diagnostic.printer_name},
      {"spoolerRunning", true},
      {"foundInList", diagnostic.found_in_list},
      {"knownPrinters", diagnostic.known_printers},
      {"port", diagnostic.port},
      {"driver", diagnostic.driver},
      {"status", diagnostic.status},
      {"workOffline", optional(diagnostic.work_offline)},
      {"queuedJobs", optional(diagnostic.queued_jobs)},
      {"notes", diagnostic.notes},
  };
}

bool is_file_port(std::string_view port_name) {
  return starts_with_ascii_upper(port_name, "FILE") ||
         starts_with_ascii_upper(port_name, "PORTPROMPT");
}

base::Result<PrinterDiagnostic, std::string> printer_diagnostic(spooler::Api& api,
                                                                std::string printer_name) {
  auto printers = enumerate_printers(api);
  if (!printers) return base::Err{std::move(printers).error()};

  PrinterDiagnostic diagnostic;
  diagnostic.known_printers.reserve(printers->size());
  for (const auto& printer : *printers) diagnostic.known_printers.push_back(printer.name);

  const auto found = std::find_if(printers->begin(), printers->end(), [&](const auto& printer) {
    return printer.name == printer_name;
  });
  if (found == printers->end()) {
    diagnostic.status = "Introuvable";
    diagnostic.notes.emplace_back(
        "Cette imprimante n'apparaît plus dans Windows. Sélectionnez-la à nouveau.");
  } else {
    diagnostic.found_in_list = true;
    diagnostic.port = found->port;
    diagnostic.driver = found->driver;
    diagnostic.status = printer_status_text(found->status_bits);
    diagnostic.work_offline = (found->status_bits & PRINTER_STATUS_OFFLINE) != 0;
    diagnostic.queued_jobs = found->job_count;
    diagnostic.notes = found_notes(*found);
  }
  diagnostic.printer_name = std::move(printer_name);
  return diagnostic;
}

base::Result<PrinterDiagnostic, std::string> printer_diagnostic(spooler::Api& api,
                                                                const shell::CallingWindow& window,
                                                                std::string printer_name) {
  if (auto access = ensure_print_access(window); !access) {
    return base::Err{std::move(access).error()};
  }
  return printer_diagnostic(api, std::move(printer_name));
}

}  // namespace korvalis
