#include "command_table.h"

#include <algorithm>
#include <array>

namespace receipt {
namespace {

using Length = std::optional<std::size_t>;

std::size_t at(Params p, std::size_t i) { return p[i]; }
std::size_t word_at(Params p, std::size_t i) { return p[i] | (p[i + 1] << 8); }

template <std::size_t N>
Length fixed(Params) {
  return N;
}

// pL pH and that many bytes (GS ( k, GS ( L and the other GS ( / ESC ( / FS ( functions).
Length counted(Params p) {
  if (p.size() < 2) return std::nullopt;
  return 2 + word_at(p, 0);
}

// GS 8 L: p1 p2 p3 p4, a 32-bit count.
Length counted_long(Params p) {
  if (p.size() < 4) return std::nullopt;
  const std::size_t count = p[0] | (p[1] << 8) | (static_cast<std::size_t>(p[2]) << 16) |
                            (static_cast<std::size_t>(p[3]) << 24);
  return 4 + count;
}

// ESC * m nL nH: n columns of 1 byte (8-dot modes) or 3 (24-dot modes).
Length bit_image(Params p) {
  if (p.size() < 3) return std::nullopt;
  const std::size_t columns = word_at(p, 1);
  return 3 + columns * ((at(p, 0) == 32 || at(p, 0) == 33) ? 3 : 1);
}

// GS v 0 m xL xH yL yH: x bytes by y rows.
Length raster(Params p) {
  if (p.size() < 5) return std::nullopt;
  return 5 + word_at(p, 1) * word_at(p, 3);
}

// GS k m: function A (m 0-6) ends at NUL, function B (m 65-79) counts its data.
Length barcode(Params p) {
  if (p.empty()) return std::nullopt;
  if (at(p, 0) <= 6) {
    const auto nul = std::find(p.begin() + 1, p.end(), 0);
    if (nul == p.end()) return std::nullopt;
    return static_cast<std::size_t>(nul - p.begin()) + 1;
  }
  if (p.size() < 2) return std::nullopt;
  return 2 + at(p, 1);
}

// ESC D: up to 32 tab positions ended by NUL.
Length tab_positions(Params p) {
  const std::size_t limit = std::min<std::size_t>(p.size(), 33);
  for (std::size_t i = 0; i < limit; ++i) {
    if (p[i] == 0) return i + 1;
  }
  return p.size() >= 33 ? Length{32} : std::nullopt;
}

// DLE EOT n: n 7 and 8 take one more byte.
Length transmit_status(Params p) {
  if (p.empty()) return std::nullopt;
  return (at(p, 0) == 7 || at(p, 0) == 8) ? 2 : 1;
}

// GS V m [n]: the feeding cuts (m 65 and above) take n.
Length cut(Params p) {
  if (p.empty()) return std::nullopt;
  return at(p, 0) >= 65 ? 2 : 1;
}

// ESC & y c1 c2 [x d1...d(y×x)]...: user-defined characters.
Length define_characters(Params p) {
  if (p.size() < 3) return std::nullopt;
  const std::size_t y = at(p, 0);
  std::size_t length = 3;
  for (std::size_t c = at(p, 1); c <= at(p, 2); ++c) {
    if (p.size() <= length) return std::nullopt;
    length += 1 + y * at(p, length);
  }
  return length;
}

// GS * x y d1...d(x×y×8): a downloaded bit image.
Length downloaded_image(Params p) {
  if (p.size() < 2) return std::nullopt;
  return 2 + at(p, 0) * at(p, 1) * 8;
}

// ESC ( ... with their lengths. Epson's reference lists them under their command names;
// commands that change nothing on paper go to Printer::ignored, those that ask the printer
// for something to status_request.
constexpr auto TABLE = std::to_array<Command>({
    {"\x0a", "LF", fixed<0>, &Printer::line_feed},
    {"\x0d", "CR", fixed<0>, &Printer::carriage_return},
    {"\x09", "HT", fixed<0>, &Printer::horizontal_tab},
    {"\x0c", "FF", fixed<0>, &Printer::form_feed},
    {"\x18", "CAN", fixed<0>, &Printer::cancel_line},
    {"\x10\x04", "DLE EOT", transmit_status, &Printer::status_request},
    {"\x10\x05", "DLE ENQ", fixed<1>, &Printer::status_request},
    {"\x10\x14", "DLE DC4", fixed<3>, &Printer::realtime_request},
    {"\x1b@", "ESC @", fixed<0>, &Printer::initialize},
    {"\x1b!", "ESC !", fixed<1>, &Printer::print_mode},
    {"\x1b" "E", "ESC E", fixed<1>, &Printer::emphasized},
    {"\x1bG", "ESC G", fixed<1>, &Printer::double_strike},
    {"\x1b-", "ESC -", fixed<1>, &Printer::underline},
    {"\x1b{", "ESC {", fixed<1>, &Printer::upside_down},
    {"\x1bV", "ESC V", fixed<1>, &Printer::rotation},
    {"\x1bM", "ESC M", fixed<1>, &Printer::font},
    {"\x1b ", "ESC SP", fixed<1>, &Printer::right_spacing},
    {"\x1b" "2", "ESC 2", fixed<0>, &Printer::default_line_spacing},
    {"\x1b" "3", "ESC 3", fixed<1>, &Printer::line_spacing},
    {"\x1b" "a", "ESC a", fixed<1>, &Printer::justification},
    {"\x1b" "d", "ESC d", fixed<1>, &Printer::feed_lines},
    {"\x1bJ", "ESC J", fixed<1>, &Printer::feed_dots},
    {"\x1b$", "ESC $", fixed<2>, &Printer::absolute_position},
    {"\x1b\\", "ESC \\", fixed<2>, &Printer::relative_position},
    {"\x1b" "D", "ESC D", tab_positions, &Printer::tab_positions},
    {"\x1bt", "ESC t", fixed<1>, &Printer::code_table},
    {"\x1bR", "ESC R", fixed<1>, &Printer::international_set},
    {"\x1b*", "ESC *", bit_image, &Printer::bit_image},
    {"\x1bi", "ESC i", fixed<0>, &Printer::partial_cut_one},
    {"\x1bm", "ESC m", fixed<0>, &Printer::partial_cut_three},
    {"\x1bp", "ESC p", fixed<3>, &Printer::drawer_pulse},
    {"\x1b" "e", "ESC e", fixed<1>, &Printer::ignored},   // reverse feed
    {"\x1b" "c3", "ESC c 3", fixed<1>, &Printer::ignored},
    {"\x1b" "c4", "ESC c 4", fixed<1>, &Printer::ignored},
    {"\x1b" "c5", "ESC c 5", fixed<1>, &Printer::ignored},
    {"\x1b=", "ESC =", fixed<1>, &Printer::ignored},
    {"\x1b%", "ESC %", fixed<1>, &Printer::ignored},
    {"\x1b?", "ESC ?", fixed<1>, &Printer::ignored},
    {"\x1b&", "ESC &", define_characters, &Printer::ignored},
    {"\x1br", "ESC r", fixed<1>, &Printer::ignored},
    {"\x1bU", "ESC U", fixed<1>, &Printer::ignored},
    {"\x1bL", "ESC L", fixed<0>, &Printer::ignored},      // page mode: not rendered
    {"\x1bS", "ESC S", fixed<0>, &Printer::ignored},
    {"\x1bT", "ESC T", fixed<1>, &Printer::ignored},
    {"\x1bW", "ESC W", fixed<8>, &Printer::ignored},
    {"\x1b\x0c", "ESC FF", fixed<0>, &Printer::ignored},
    {"\x1b(", "ESC (", [](Params p) -> Length {
       if (p.size() < 3) return std::nullopt;
       return 1 + 2 + (p[1] | (p[2] << 8));
     }, &Printer::ignored},
    {"\x1d!", "GS !", fixed<1>, &Printer::character_size},
    {"\x1d" "B", "GS B", fixed<1>, &Printer::reverse},
    {"\x1dL", "GS L", fixed<2>, &Printer::left_margin},
    {"\x1dW", "GS W", fixed<2>, &Printer::printing_width},
    {"\x1dv0", "GS v 0", raster, &Printer::raster_image},
    {"\x1d(L", "GS ( L", counted, &Printer::graphics},
    {"\x1d" "8L", "GS 8 L", counted_long, &Printer::graphics_long},
    {"\x1d(k", "GS ( k", counted, &Printer::two_dimensional},
    {"\x1d(", "GS (", [](Params p) -> Length {
       if (p.size() < 3) return std::nullopt;
       return 1 + 2 + (p[1] | (p[2] << 8));
     }, &Printer::ignored},
    {"\x1dk", "GS k", barcode, &Printer::barcode},
    {"\x1dh", "GS h", fixed<1>, &Printer::barcode_height},
    {"\x1dw", "GS w", fixed<1>, &Printer::barcode_module_width},
    {"\x1dH", "GS H", fixed<1>, &Printer::hri_position},
    {"\x1d" "f", "GS f", fixed<1>, &Printer::hri_font},
    {"\x1dV", "GS V", cut, &Printer::cut},
    {"\x1dr", "GS r", fixed<1>, &Printer::status_request},
    {"\x1dI", "GS I", fixed<1>, &Printer::status_request},
    {"\x1d" "a", "GS a", fixed<1>, &Printer::ignored},
    {"\x1dP", "GS P", fixed<2>, &Printer::ignored},
    {"\x1d" "b", "GS b", fixed<1>, &Printer::ignored},
    {"\x1d:", "GS :", fixed<0>, &Printer::ignored},
    {"\x1d^", "GS ^", fixed<3>, &Printer::ignored},
    {"\x1d*", "GS *", downloaded_image, &Printer::ignored},
    {"\x1d/", "GS /", fixed<1>, &Printer::ignored},
    {"\x1d\\", "GS \\", fixed<2>, &Printer::ignored},
    {"\x1d$", "GS $", fixed<2>, &Printer::ignored},
    {"\x1cp", "FS p", fixed<2>, &Printer::ignored},     // NV bit image: not on this paper
    {"\x1c.", "FS .", fixed<0>, &Printer::ignored},
    {"\x1c&", "FS &", fixed<0>, &Printer::ignored},
    {"\x1c!", "FS !", fixed<1>, &Printer::ignored},
    {"\x1c-", "FS -", fixed<1>, &Printer::ignored},
    {"\x1c" "C", "FS C", fixed<1>, &Printer::ignored},
    {"\x1cS", "FS S", fixed<2>, &Printer::ignored},
    {"\x1cW", "FS W", fixed<1>, &Printer::ignored},
    {"\x1c(", "FS (", [](Params p) -> Length {
       if (p.size() < 3) return std::nullopt;
       return 1 + 2 + (p[1] | (p[2] << 8));
     }, &Printer::ignored},
});

}  // namespace

std::span<const Command> command_table() { return TABLE; }

const Command* command_at(Params bytes) {
  const Command* best = nullptr;
  for (const Command& command : TABLE) {
    const std::string_view prefix = command.prefix;
    if (prefix.size() > bytes.size()) continue;
    if (best && best->prefix.size() >= prefix.size()) continue;
    if (std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
      best = &command;
    }
  }
  return best;
}

}  // namespace receipt
