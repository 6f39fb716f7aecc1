/*
 * Packs one bit per dot, leftmost dot in the highest bit, with each row rounded up to whole bytes.
 * Negative sizes become zero, and drawing clips its source, so offsets may hang over an edge.
 * Black dots are ORed in; white ones leave the paper as it was.
 */
#include "receipt/bitmap.h"

#include <algorithm>
#include <bit>

namespace receipt {

Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_((static_cast<std::size_t>(width_) + 7) / 8),
      bits_(stride_ * static_cast<std::size_t>(height_)) {}

// The stride stays, so the rows that are kept hold their place.
void Bitmap::resize_height(int height) {
  height_ = std::max(height, 0);
  bits_.resize(stride_ * static_cast<std::size_t>(height_));
}

// At x = -3 source columns start at 3: the target is byte-aligned but the source is not, so the
// bit loop runs.
void Bitmap::draw(const Bitmap& other, int x, int y) {
  const int y0 = std::max(0, -y);
  const int y1 = std::min(other.height_, height_ - y);
  const int x0 = std::max(0, -x);
  const int x1 = std::min(other.width_, width_ - x);
  if (x0 >= x1) return;
  for (int sy = y0; sy < y1; ++sy) {
    const std::uint8_t* from = other.row(sy);
    std::uint8_t* to = row(y + sy);
    const int shift = (x + x0) & 7;
    if (shift == 0 && (x0 & 7) == 0) {
      // Byte-aligned, as rasters and most glyphs are: whole bytes at a time.
      const int whole = (x1 - x0) / 8;
      std::uint8_t* target = to + ((x + x0) >> 3);
      const std::uint8_t* source = from + (x0 >> 3);
      for (int i = 0; i < whole; ++i) target[i] = static_cast<std::uint8_t>(target[i] | source[i]);
      // Up to seven dots are left over after the whole bytes.
      for (int sx = x0 + whole * 8; sx < x1; ++sx) {
        if (other.dot(sx, sy)) set(x + sx, y + sy);
      }
      continue;
    }
    for (int sx = x0; sx < x1; ++sx) {
      if ((from[sx >> 3] >> (7 - (sx & 7))) & 1U) {
        const int tx = x + sx;
        to[tx >> 3] = static_cast<std::uint8_t>(to[tx >> 3] | (0x80U >> (tx & 7)));
      }
    }
  }
}

std::size_t Bitmap::black_dots() const {
  std::size_t count = 0;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* r = row(y);
    for (int x = 0; x < width_; ++x) count += (r[x >> 3] >> (7 - (x & 7))) & 1U;
  }
  return count;
}

}  // namespace receipt
