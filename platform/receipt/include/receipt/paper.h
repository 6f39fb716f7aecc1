#pragma once

// The paper rolls receipt printers take, at their head's 203 dots an inch (8 dots a mm).

#include <optional>
#include <string_view>

namespace receipt {

struct Paper {
  int millimetres;
  int dots;  // the printable width: what the head can burn across the roll
};

inline constexpr int DOTS_PER_INCH = 203;
inline constexpr Paper PAPER_58MM{58, 384};
inline constexpr Paper PAPER_80MM{80, 576};

// "58" or "80"; nothing for another width.
std::optional<Paper> paper_named(std::string_view millimetres);

}  // namespace receipt
