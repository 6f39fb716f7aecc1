#include "test_ticket.h"

#include <array>
#include <string>
#include <utility>

#include "text/utf.h"

namespace korvalis::support {
namespace {

// PC858 is PC850 with the euro sign in place of the dotless i.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 40> PC858{{
    {U'Ç', 0x80}, {U'ü', 0x81}, {U'é', 0x82}, {U'â', 0x83}, {U'ä', 0x84}, {U'à', 0x85},
    {U'ç', 0x87}, {U'ê', 0x88}, {U'ë', 0x89}, {U'è', 0x8A}, {U'ï', 0x8B}, {U'î', 0x8C},
    {U'Ä', 0x8E}, {U'É', 0x90}, {U'æ', 0x91}, {U'Æ', 0x92}, {U'ô', 0x93}, {U'ö', 0x94},
    {U'û', 0x96}, {U'ù', 0x97}, {U'ÿ', 0x98}, {U'Ö', 0x99}, {U'Ü', 0x9A}, {U'«', 0xAE},
    {U'»', 0xAF}, {U'Â', 0xB6}, {U'À', 0xB7}, {U'Ê', 0xD2}, {U'Ë', 0xD3}, {U'È', 0xD4},
    {U'€', 0xD5}, {U'Î', 0xD7}, {U'Ï', 0xD8}, {U'Ô', 0xE2}, {U'Û', 0xEA}, {U'Ù', 0xEB},
    {U'°', 0xF8}, {U'·', 0xFA}, {U'§', 0xF5}, {U'ß', 0xE1},
}};

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t CODE_PAGE_PC858 = 19;

void append(std::vector<std::uint8_t>& out, std::string_view utf8_line) {
  const auto encoded = to_pc858(utf8_line);
  out.insert(out.end(), encoded.begin(), encoded.end());
  out.push_back('\n');
}

}  // namespace

std::vector<std::uint8_t> to_pc858(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = text::decode_utf8(text, pos);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    std::uint8_t byte = '?';
    for (const auto& [character, code] : PC858) {
      if (character == c) byte = code;
    }
    out.push_back(byte);
  }
  return out;
}

std::vector<std::uint8_t> test_ticket(std::string_view printer_name) {
  std::vector<std::uint8_t> ticket = {ESC, '@', ESC, 't', CODE_PAGE_PC858};
  append(ticket, "Korvalis - ticket de test");
  append(ticket, "--------------------------------");
  append(ticket, std::string("Imprimante : ") + std::string(printer_name));
  append(ticket, "Accents : é è ê à ç ù ô î ï É À");
  append(ticket, "Total : 12,50 €");
  append(ticket, "Si ce texte est lisible, tout va bien.");
  // Feed past the cutter (ESC d 4), then a full cut (GS V 0).
  ticket.insert(ticket.end(), {ESC, 'd', 4, GS, 'V', 0});
  return ticket;
}

}  // namespace korvalis::support
