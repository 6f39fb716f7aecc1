#pragma once

// A picture of one bit per dot, as a print head sees it: true is a dot burnt black.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace receipt {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  // Bytes of one row: the rows are packed most significant bit first, as ESC/POS rasters are.
  std::size_t stride() const { return stride_; }

  bool dot(int x, int y) const {
    return (bits_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x >> 3)] >>
            (7 - (x & 7))) &
           1U;
  }
  void set(int x, int y, bool black = true) {
    std::uint8_t& byte =
        bits_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x >> 3)];
    const auto mask = static_cast<std::uint8_t>(0x80U >> (x & 7));
    byte = black ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
  }
  const std::uint8_t* row(int y) const {
    return bits_.data() + static_cast<std::size_t>(y) * stride_;
  }
  std::uint8_t* row(int y) { return bits_.data() + static_cast<std::size_t>(y) * stride_; }

  // Grows (white) or shrinks at the bottom, keeping the rows above.
  void resize_height(int height);
  // Dots outside this picture are clipped, so a symbol wider than the paper loses its edge
  // as it would on paper instead of wrapping round.
  void draw(const Bitmap& other, int x, int y);
  // Count of black dots: a cheap way for tests to say "something was printed here".
  std::size_t black_dots() const;

  friend bool operator==(const Bitmap&, const Bitmap&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bits_;
};

}  // namespace receipt
