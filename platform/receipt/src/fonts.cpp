#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace receipt {
namespace {

// Font A's cell is 12×24 dots, font B's 9×17. DejaVu Sans Mono advances 0.602 em, so at 20
// and 15 pixels its characters are exactly 12 and 9 dots apart; its plain zero reads as a
// printer's does (Terminus dots its zero, which OCR takes for an o with a circumflex).
constexpr CellSize CELLS[2] = {{12, 24}, {9, 17}};
constexpr int MAIN_PIXELS[2] = {20, 15};
// Terminus's 12×24 and 8×16 strikes, for the characters DejaVu Sans Mono lacks.
constexpr int FALLBACK_PIXELS[2] = {24, 16};

}  // namespace

CellSize cell_of(FontId font) { return CELLS[static_cast<int>(font)]; }

struct Fonts::Library {
  FT_Library handle = nullptr;
  ~Library() {
    if (handle) FT_Done_FreeType(handle);
  }
};

// One FreeType face at one size.
class Face {
 public:
  static base::Result<std::unique_ptr<Face>, std::string> open(FT_Library library,
                                                               const std::string& path,
                                                               int pixel_height) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      return base::Err{"cannot open the font " + path};
    }
    std::unique_ptr<Face> owned(new Face(face));
    if (FT_HAS_FIXED_SIZES(face) && !FT_IS_SCALABLE(face)) {
      int chosen = -1;
      for (int i = 0; i < face->num_fixed_sizes; ++i) {
        if (face->available_sizes[i].height == pixel_height) chosen = i;
      }
      if (chosen < 0 || FT_Select_Size(face, chosen) != 0) {
        return base::Err{path + " has no " + std::to_string(pixel_height) + "-dot strike"};
      }
    } else if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_height)) != 0) {
      return base::Err{"cannot size the font " + path};
    }
    return owned;
  }
  ~Face() { FT_Done_Face(face_); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  bool has(char32_t character) const { return FT_Get_Char_Index(face_, character) != 0; }

  // Draws the character into `cell` with its baseline at `baseline`, its origin at `left`.
  void draw(char32_t character, Bitmap& cell, int left, int baseline) const {
    if (FT_Load_Char(face_, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) !=
        0) {
      return;
    }
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    const int x0 = left + face_->glyph->bitmap_left;
    const int y0 = baseline - face_->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const unsigned char* bits = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                            ? ((bits[col >> 3] >> (7 - (col & 7))) & 1U)
                            : bits[col] >= 128;
        const int x = x0 + static_cast<int>(col);
        const int y = y0 + static_cast<int>(row);
        if (on && x >= 0 && y >= 0 && x < cell.width() && y < cell.height()) cell.set(x, y);
      }
    }
  }

  // Dots below the baseline.
  int descent() const { return static_cast<int>(-face_->size->metrics.descender >> 6); }
  // The glyph's advance, to centre a narrower font in the cell.
  int advance(char32_t character) const {
    if (FT_Load_Char(face_, character, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<int>(face_->glyph->advance.x >> 6);
  }

 private:
  explicit Face(FT_Face face) : face_(face) {}
  FT_Face face_;
};

Fonts::Fonts() : library_(std::make_unique<Library>()) {}
Fonts::~Fonts() = default;

base::Result<std::unique_ptr<Fonts>, std::string> Fonts::load(const FontFiles& files) {
  std::unique_ptr<Fonts> fonts(new Fonts());
  if (FT_Init_FreeType(&fonts->library_->handle) != 0) {
    return base::Err{std::string("FreeType cannot start")};
  }
  for (int font = 0; font < 2; ++font) {
    auto regular = Face::open(fonts->library_->handle, files.regular, MAIN_PIXELS[font]);
    if (!regular) return base::Err{std::move(regular).error()};
    auto bold = Face::open(fonts->library_->handle, files.bold, MAIN_PIXELS[font]);
    if (!bold) return base::Err{std::move(bold).error()};
    auto fallback = Face::open(fonts->library_->handle, files.fallback, FALLBACK_PIXELS[font]);
    if (!fallback) return base::Err{std::move(fallback).error()};
    fonts->regular_[font] = std::move(regular).value();
    fonts->bold_[font] = std::move(bold).value();
    fonts->fallback_[font] = std::move(fallback).value();
  }
  return fonts;
}

const Bitmap& Fonts::glyph(char32_t character, FontId font, bool bold) {
  const std::uint64_t key = (static_cast<std::uint64_t>(character) << 2) |
                            (static_cast<std::uint64_t>(font) << 1) | (bold ? 1U : 0U);
  auto found = drawn_.find(key);
  if (found != drawn_.end()) return found->second;

  const int index = static_cast<int>(font);
  const CellSize cell = CELLS[index];
  Bitmap drawn(cell.width, cell.height);
  if (character >= 0x20 && character != 0x7F && character != 0xFFFD) {
    const Face& face = bold ? *bold_[index] : *regular_[index];
    // One baseline for both faces, above the main face's descent at the cell's foot.
    const int baseline = cell.height - regular_[index]->descent();
    if (face.has(character)) {
      face.draw(character, drawn, 0, baseline);
    } else if (fallback_[index]->has(character)) {
      const Face& other = *fallback_[index];
      const int left = std::max(0, (cell.width - other.advance(character)) / 2);
      other.draw(character, drawn, left, baseline);
      if (bold) {
        Bitmap thicker = drawn;
        thicker.draw(drawn, 1, 0);
        drawn = std::move(thicker);
      }
    }
  }
  return drawn_.emplace(key, std::move(drawn)).first->second;
}

}  // namespace receipt
