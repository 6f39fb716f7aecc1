#include "support_cli.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

#include "clear_print_queue.h"
#include "commands.h"
#include "list_printers.h"
#include "print_raw.h"
#include "printer_diagnostic.h"
#include "test_ticket.h"
#include "ticket_file.h"
#include "ticket_preview.h"

namespace korvalis::support {
namespace {

// In French, as everything else a technician reads; the commands keep their names.
constexpr const char* USAGE =
    "Utilisation : korvalis-support list                  liste les imprimantes\n"
    "              korvalis-support diagnose NOM          diagnostique l'imprimante NOM\n"
    "              korvalis-support purge NOM             vide la file d'attente de NOM\n"
    "              korvalis-support print NOM FICHIER     envoie FICHIER tel quel à NOM\n"
    "              korvalis-support test-ticket NOM       imprime un ticket d'essai sur NOM\n"
    "              korvalis-support preview TICKET [--paper 58|80] [--output FICHIER.png]\n"
    "                                                     montre TICKET tel qu'il s'imprime\n";

int usage(std::ostream& err) {
  err << USAGE;
  return EXIT_USAGE;
}

// The page's answer: the value as JSON, or the message as is.
template <class T>
int answer(const base::Result<T, std::string>& result, std::ostream& out, std::ostream& err) {
  if (!result) {
    err << result.error() << '\n';
    return EXIT_COMMAND_FAILED;
  }
  const nlohmann::ordered_json json = result.value();
  // A text that is not valid UTF-8 (a printer name from the command line) still prints.
  out << json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  return EXIT_OK;
}

// A command done without a value of its own answers as the page is answered.
int answer(const base::Result<void, std::string>& result, std::ostream& out, std::ostream& err) {
  if (!result) return answer(base::Result<bool, std::string>(base::Err{result.error()}), out, err);
  return answer(base::Result<bool, std::string>(DONE_REPLY), out, err);
}

std::filesystem::path path_from_utf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

int run_support(const std::vector<std::string>& args, spooler::Api& api, std::ostream& out,
                std::ostream& err) {
  if (args.empty()) return usage(err);
  const std::string& command = args[0];
  const std::size_t operands = args.size() - 1;

  if (command == "list" && operands == 0) return answer(list_printers(api), out, err);
  if (command == "diagnose" && operands == 1) {
    return answer(printer_diagnostic(api, args[1]), out, err);
  }
  if (command == "purge" && operands == 1) {
    return answer(clear_print_queue(api, args[1]), out, err);
  }
  if (command == "print" && operands == 2) {
    // One byte more than a ticket may hold, so the printing code itself refuses a larger
    // file with its own message.
    auto ticket = read_ticket_file(path_from_utf8(args[2]), MAX_TICKET_BYTES + 1);
    if (!ticket) {
      err << ticket.error() << '\n';
      return EXIT_COMMAND_FAILED;
    }
    return answer(print_raw(api, args[1], std::move(ticket).value()), out, err);
  }
  if (command == "preview") {
    const int status = preview_ticket({args.begin() + 1, args.end()}, out, err);
    return status == EXIT_USAGE ? usage(err) : status;
  }
  if (command == "test-ticket" && operands == 1) {
    return answer(print_raw(api, args[1], test_ticket(args[1])), out, err);
  }
  return usage(err);
}

}  // namespace korvalis::support
