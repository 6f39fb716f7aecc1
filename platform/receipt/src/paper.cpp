/*
 * Turns a roll width written as bare digits into its paper, else nothing.
 */
#include "receipt/paper.h"

namespace receipt {

std::optional<Paper> paper_named(std::string_view millimetres) {
  if (millimetres == "58") return PAPER_58MM;
  if (millimetres == "80") return PAPER_80MM;
  return std::nullopt;
}

}  // namespace receipt
