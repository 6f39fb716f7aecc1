#pragma once

// The character tables of ESC t and the international sets of ESC R: from a byte of the
// ticket to the character the printer prints.

#include <array>
#include <cstdint>

namespace receipt {

namespace code_pages {
// 0x80-0xFF of one table (0x00-0x7F are ASCII, with the international set's changes).
using UpperHalf = std::array<char32_t, 128>;
// Generated (gen/gen_code_pages.py).
extern const UpperHalf cp437, cp737, cp850, cp852, cp855, cp857, cp858, cp860, cp862, cp863, cp864,
    cp865, cp866, cp869, iso8859_2, iso8859_7, iso8859_15, wpc1250, wpc1251, wpc1252, wpc1253,
    wpc1254, wpc1255, wpc1256, wpc1257, wpc1258;
}  // namespace code_pages

// The table ESC t n selects; nothing for a number this renderer has no table for (the
// printer keeps its current table then).
const code_pages::UpperHalf* code_page_numbered(int n);

// The character a byte prints as, in table `upper` and international set `set` (ESC R n).
char32_t character_for(std::uint8_t byte, const code_pages::UpperHalf& upper, int set);

// Whether ESC R n names a set this renderer knows.
bool international_set_known(int n);

}  // namespace receipt
