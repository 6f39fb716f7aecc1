#pragma once

// Barcodes and two-dimensional codes, encoded by zint from the data a ticket carries: the
// modules (dark or light) of each row, to be drawn at the ticket's own sizes.

#include <string>
#include <vector>

#include "base/result.h"

namespace receipt {

struct Modules {
  int width = 0;  // modules across
  int rows = 0;
  std::vector<bool> dark;      // rows × width, row after row
  std::string human_readable;  // what a barcode prints under or above it (zint's text)

  bool at(int x, int y) const {
    return dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
  }
};

// GS k's symbologies, by the number of its function B (65-73; function A's 0-6 map to 65-71).
enum class Barcode { upc_a = 65, upc_e, ean13, ean8, code39, itf, codabar, code93, code128 };

// The data as GS k gives it; CODE128's data starts with its code set ({A, {B or {C).
base::Result<Modules, std::string> encode_barcode(Barcode type, const std::string& data);

// error_correction: 0 L, 1 M, 2 Q, 3 H.
base::Result<Modules, std::string> encode_qr(const std::string& data, int error_correction);

// columns 0 (automatic) to 30; error_level 0 to 8, or -1 for zint's choice.
base::Result<Modules, std::string> encode_pdf417(const std::string& data, int columns,
                                                 int error_level);

// CODE128 as ESC/POS writes it ({A/{B/{C code sets, set C as one byte per digit pair, {1-{4
// for FNC1-4, {S shift, {{ a brace) to the characters the symbol carries.
std::string code128_content(const std::string& data);

}  // namespace receipt
