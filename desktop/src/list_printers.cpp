#include "list_printers.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "commands.h"
#include "spooler.h"
#include "text/lower_case.h"

namespace korvalis {
namespace {

struct StatusLabel {
  std::uint32_t bit;
  std::string_view label;
};

// Emitted in this order, which puts what stops printing before what merely describes it.
constexpr std::array<StatusLabel, 25> STATUS_LABELS{{
    {0x00000080, "Hors ligne"},
    {0x00000002, "Erreur"},
    {0x00000008, "Bourrage papier"},
    {0x00000010, "Papier épuisé"},
    {0x00000040, "Problème papier"},
    {0x00400000, "Capot ouvert"},
    {0x00040000, "Toner épuisé"},
    {0x00020000, "Toner faible"},
    {0x00000800, "Bac de sortie plein"},
    {0x00200000, "Mémoire insuffisante"},
    {0x00100000, "Intervention requise"},
    {0x00001000, "Indisponible"},
    {0x00800000, "Serveur inconnu"},
    {0x00000001, "En pause"},
    {0x00000004, "Suppression en attente"},
    {0x00000020, "Alimentation manuelle"},
    {0x00080000, "Page abandonnée"},
    {0x00000400, "Impression"},
    {0x00004000, "Traitement"},
    {0x00000200, "Occupée"},
    {0x00008000, "Initialisation"},
    {0x00000100, "Communication active"},
    {0x00002000, "En attente"},
    {0x00010000, "Préchauffage"},
    {0x01000000, "Économie d'énergie"},
}};

}  // namespace

void to_json(nlohmann::ordered_json& json, const PrinterInfo& info) {
  json = nlohmann::ordered_json{
      {"name", info.name},
      {"displayName", info.display_name},
      {"description", info.description},
      {"status", info.status},
      {"isDefault", info.is_default},
  };
}

std::string printer_status_text(std::uint32_t status_bits) {
  std::string text;
  for (const auto& [bit, label] : STATUS_LABELS) {
    if ((status_bits & bit) == 0) continue;
    if (!text.empty()) text += ", ";
    text += label;
  }
  return text.empty() ? std::string("Prête") : text;
}

std::string printer_description(std::string_view comment, std::string_view location) {
  if (comment.empty()) return std::string(location);
  if (location.empty()) return std::string(comment);
  std::string description(comment);
  description += " · ";
  description += location;
  return description;
}

base::Result<std::vector<PrinterInfo>, std::string> list_printers(spooler::Api& api) {
  const auto default_name = api.default_printer();
  auto printers = enumerate_printers(api);
  if (!printers) return base::Err{std::move(printers).error()};

  std::vector<PrinterInfo> infos;
  infos.reserve(printers->size());
  for (auto& printer : *printers) {
    const bool is_default = default_name && *default_name == printer.name;
    infos.push_back({
        .name = printer.name,
        .display_name = printer.name,
        .description = printer_description(printer.comment, printer.location),
        .status = printer_status_text(printer.status_bits),
        .is_default = is_default,
    });
  }

  // Lower-casing is the costly part of the comparison, so each key is made once.
  std::vector<std::string> keys;
  keys.reserve(infos.size());
  for (const auto& info : infos) keys.push_back(text::to_lower(info.name));
  std::vector<std::size_t> order(infos.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (infos[a].is_default != infos[b].is_default) return infos[a].is_default;
    // std::string compares as unsigned bytes, i.e. in code point order for UTF-8.
    return keys[a] < keys[b];
  });

  std::vector<PrinterInfo> sorted;
  sorted.reserve(infos.size());
  for (const auto index : order) sorted.push_back(std::move(infos[index]));
  return sorted;
}

base::Result<std::vector<PrinterInfo>, std::string> list_printers(
    spooler::Api& api, const shell::CallingWindow& window) {
  if (auto access = ensure_print_access(window); !access) {
    return base::Err{std::move(access).error()};
  }
  return list_printers(api);
}

}  // namespace korvalis
