/*
 * Renders a ticket file to a PNG and prints its text and events. preview_ticket runs the steps in
 * order, and a failed one ends the run: parse the operands, read the file, check its size, create
 * the renderer, render, write the picture. Standard output comes last, so a run that fails at one
 * of these steps has put nothing there.
 */
#include "ticket_preview.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include "print_raw.h"
#include "receipt/png.h"
#include "receipt/renderer.h"
#include "support_cli.h"
#include "ticket_file.h"

namespace korvalis::support {
namespace {

struct PreviewRequest {
  std::string ticket;
  receipt::Paper paper = receipt::PAPER_80MM;
  std::optional<std::string> output;
};

// Options and ticket may come in any order, and a repeated option keeps its last value. A second
// ticket, an unknown option or an unknown paper name gives nullopt.
std::optional<PreviewRequest> parse(const std::vector<std::string>& operands) {
  PreviewRequest request;
  bool have_ticket = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& arg = operands[i];
    // An option takes the next operand whatever it looks like. As the last operand it has no
    // value, so it falls to the branches below and is refused for its leading "--".
    if ((arg == "--paper" || arg == "--output") && i + 1 < operands.size()) {
      const std::string& value = operands[++i];
      if (arg == "--output") {
        request.output = value;
      } else if (auto paper = receipt::paper_named(value)) {
        request.paper = *paper;
      } else {
        return std::nullopt;
      }
    } else if (!have_ticket && !arg.starts_with("--")) {
      request.ticket = arg;
      have_ticket = true;
    } else {
      return std::nullopt;
    }
  }
  if (!have_ticket) return std::nullopt;
  return request;
}

// The char8_t string tells the path that the bytes are UTF-8; a plain std::string would be read in
// the platform's narrow encoding.
std::filesystem::path path_from_utf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// The events in the technician's words.
const char* french_name(receipt::EventKind kind) {
  using receipt::EventKind;
  switch (kind) {
    case EventKind::full_cut:
      return "coupe totale";
    case EventKind::partial_cut:
      return "coupe partielle";
    case EventKind::drawer_pulse:
      return "ouverture du tiroir-caisse";
    case EventKind::status_request:
      return "demande d'état";
    case EventKind::unknown_command:
      return "commande inconnue";
    case EventKind::ignored_command:
      return "commande sans effet sur le papier";
    case EventKind::refused_symbol:
      return "code-barres refusé";
    case EventKind::truncated_command:
      return "commande tronquée (fin du ticket)";
    case EventKind::paper_limit:
      return "longueur maximale du papier atteinte";
  }
  return "événement";
}

}  // namespace

int preview_ticket(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
  const auto request = parse(operands);
  if (!request) return EXIT_USAGE;
  const std::filesystem::path ticket_path = path_from_utf8(request->ticket);
  // The extra byte makes an oversized file visible: one of 3 MiB is cut to 2097153 bytes, which
  // the size check below still refuses.
  auto ticket = read_ticket_file(ticket_path, MAX_TICKET_BYTES + 1);
  if (!ticket) {
    err << ticket.error() << '\n';
    return EXIT_COMMAND_FAILED;
  }
  if (ticket->size() > MAX_TICKET_BYTES) {
    err << "Le fichier « " << request->ticket << " » dépasse la taille maximale d'un ticket ("
        << MAX_TICKET_BYTES << " octets).\n";
    return EXIT_COMMAND_FAILED;
  }
  auto renderer = receipt::Renderer::create();
  if (!renderer) {
    err << "Aperçu impossible : " << renderer.error() << '\n';
    return EXIT_COMMAND_FAILED;
  }
  const receipt::Rendering rendering = renderer->render(*ticket, request->paper);

  std::filesystem::path output = request->output ? path_from_utf8(*request->output) : ticket_path;
  // "bar.bin" and "bar" both give "bar.png", in the ticket's own folder.
  if (!request->output) output.replace_extension(".png");
  // A ticket that prints nothing is not a failure: no file is written, but its events are still
  // listed and the status is 0.
  if (rendering.picture.empty()) {
    err << "Le ticket « " << request->ticket << " » n'imprime rien.\n";
  } else if (auto written = receipt::write_png(receipt::picture_with_cuts(rendering), output);
             !written) {
    err << "Impossible d'écrire l'image « " << utf8_of(output) << " ».\n";
    return EXIT_COMMAND_FAILED;
  }

  out << rendering.text();
  out << "--\n";
  for (const receipt::Event& event : rendering.events) {
    out << french_name(event.kind) << " (" << event.detail << ") à " << event.y << " points, octet "
        << event.offset << '\n';
  }
  if (!rendering.picture.empty()) {
    out << "Image : " << utf8_of(output) << " (" << rendering.picture.width() << " × "
        << rendering.picture.height() << " points, papier " << rendering.paper.millimetres
        << " mm)\n";
  }
  return EXIT_OK;
}

}  // namespace korvalis::support
