#pragma once

// The support tool's built-in test ticket: a short receipt in the ESC/POS command
// language that most ticket printers understand, with French accents, to check that a
// printer receives, decodes and cuts what it is sent.

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvalis::support {

// The ticket for `printer_name` (printed on it; characters the printer's code page
// lacks become '?'). It resets the printer (ESC @), selects code page PC858 (ESC t 19),
// prints a few lines, feeds and cuts (GS V).
std::vector<std::uint8_t> test_ticket(std::string_view printer_name);

// `text` (UTF-8) in code page PC858: ASCII as is, the Latin letters of French and the
// euro sign by the table, anything else '?'.
std::vector<std::uint8_t> to_pc858(std::string_view text);

}  // namespace korvalis::support
