/*
 * Turns barcode, QR and PDF417 data into a grid of dark and light modules through zint. Each
 * public encoder creates a zint symbol, sets its symbology and options, and hands it to encode,
 * which checks the result and copies the modules and text out. The copy is needed because the
 * symbol is freed when the encoder returns. Failures come back as a message.
 */
#include "symbols.h"

#include <zint.h>

#include <memory>

namespace receipt {
namespace {

struct SymbolDelete {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDelete>;

int zint_symbology(Barcode type) {
  switch (type) {
    case Barcode::upc_a:
      return BARCODE_UPCA;
    case Barcode::upc_e:
      return BARCODE_UPCE;
    // zint tells EAN-13 from EAN-8 by the number of digits, so both share one symbology.
    case Barcode::ean13:
    case Barcode::ean8:
      return BARCODE_EANX;
    case Barcode::code39:
      return BARCODE_CODE39;
    case Barcode::itf:
      return BARCODE_C25INTER;
    case Barcode::codabar:
      return BARCODE_CODABAR;
    case Barcode::code93:
      return BARCODE_CODE93;
    case Barcode::code128:
      return BARCODE_CODE128;
  }
  return BARCODE_CODE128;
}

base::Result<Modules, std::string> encode(zint_symbol* symbol, const std::string& data) {
  if (data.empty()) return base::Err{std::string("no data")};
  symbol->input_mode = DATA_MODE;
  const int status = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()));
  // Codes below ZINT_ERROR are success or warnings; a symbol zint only warned about is still used.
  if (status >= ZINT_ERROR) return base::Err{std::string(symbol->errtxt)};
  Modules modules;
  modules.width = symbol->width;
  modules.rows = symbol->rows;
  modules.dark.resize(static_cast<std::size_t>(modules.width) *
                      static_cast<std::size_t>(modules.rows));
  for (int y = 0; y < modules.rows; ++y) {
    for (int x = 0; x < modules.width; ++x) {
      // zint's own layout of encoded_data (its module_is_set): bit x%8 of byte x/8.
      modules.dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(modules.width) +
                   static_cast<std::size_t>(x)] = (symbol->encoded_data[y][x >> 3] >> (x & 7)) & 1;
    }
  }
  modules.human_readable = reinterpret_cast<const char*>(symbol->text);
  return modules;
}

}  // namespace

// Walks the data once, starting in set B and switching on {A, {B and {C. In set C a byte is a
// number: {C, 12, 34, 5 gives 123405, the 5 padded to 05. After {S only the pair itself is
// dropped; the next character is copied as usual.
std::string code128_content(const std::string& data) {
  std::string content;
  char set = 'B';
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    // A brace that ends the data has no partner and is handled as an ordinary byte: kept in sets A
    // and B, dropped in C, where 123 is no digit pair.
    if (c == '{' && i + 1 < data.size()) {
      const char next = data[++i];
      if (next == 'A' || next == 'B' || next == 'C')
        set = next;
      else if (next == '{')
        content += '{';
      // FNC1-4 and the shift carry no character of their own.
      continue;
    }
    if (set == 'C') {
      const auto pair = static_cast<unsigned char>(c);
      if (pair < 100) {
        content += static_cast<char>('0' + pair / 10);
        content += static_cast<char>('0' + pair % 10);
      }
      continue;
    }
    content += c;
  }
  return content;
}

base::Result<Modules, std::string> encode_barcode(Barcode type, const std::string& data) {
  Symbol symbol(ZBarcode_Create());
  if (!symbol) return base::Err{std::string("out of memory")};
  symbol->symbology = zint_symbology(type);
  std::string content = data;
  if (type == Barcode::code128) {
    content = code128_content(data);
  } else if (type == Barcode::code39 && content.size() >= 2 && content.front() == '*' &&
             content.back() == '*') {
    // Some shop software sends the start and stop characters, which zint adds itself.
    content = content.substr(1, content.size() - 2);
  }
  // Code 39 data of just two asterisks is empty by now, and encode refuses it.
  return encode(symbol.get(), content);
}

base::Result<Modules, std::string> encode_qr(const std::string& data, int error_correction) {
  Symbol symbol(ZBarcode_Create());
  if (!symbol) return base::Err{std::string("out of memory")};
  symbol->symbology = BARCODE_QRCODE;
  // zint numbers the QR levels from 1 (L) to 4 (H).
  symbol->option_1 = error_correction + 1;
  return encode(symbol.get(), data);
}

base::Result<Modules, std::string> encode_pdf417(const std::string& data, int columns,
                                                 int error_level) {
  Symbol symbol(ZBarcode_Create());
  if (!symbol) return base::Err{std::string("out of memory")};
  symbol->symbology = BARCODE_PDF417;
  symbol->option_1 = error_level;
  symbol->option_2 = columns;
  return encode(symbol.get(), data);
}

}  // namespace receipt
