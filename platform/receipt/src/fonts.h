#pragma once

// The printer's two character fonts, drawn by FreeType from a bitmap font whose strikes
// match the print head's cells: font A 12×24 dots, font B 9×17.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/result.h"
#include "receipt/bitmap.h"
#include "receipt/renderer.h"

namespace receipt {

enum class FontId : std::uint8_t { a = 0, b = 1 };

struct CellSize {
  int width;
  int height;
};

CellSize cell_of(FontId font);

class Face;

class Fonts {
 public:
  static base::Result<std::unique_ptr<Fonts>, std::string> load(const FontFiles& files);
  ~Fonts();

  // The character in its cell, on the cell's baseline; the cell is blank for a control
  // character or one no font has.
  const Bitmap& glyph(char32_t character, FontId font, bool bold);

 private:
  Fonts();
  struct Library;
  std::unique_ptr<Library> library_;
  std::unique_ptr<Face> regular_[2];
  std::unique_ptr<Face> bold_[2];
  std::unique_ptr<Face> fallback_[2];
  std::unordered_map<std::uint64_t, Bitmap> drawn_;
};

}  // namespace receipt
