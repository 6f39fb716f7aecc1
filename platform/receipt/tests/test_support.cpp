#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace receipt::testing {

Renderer& renderer() {
  static Renderer* made = [] {
    auto created = Renderer::create();
    if (!created) {
      std::cerr << "no renderer: " << created.error() << '\n';
      std::abort();
    }
    return new Renderer(std::move(created).value());
  }();
  return *made;
}

Rendering render(const std::string& ticket, Paper paper) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(ticket.data());
  return renderer().render({bytes, ticket.size()}, paper);
}

Ink ink_of(const Bitmap& picture, int from_row, int to_row) {
  Ink ink;
  if (to_row < 0) to_row = picture.height();
  for (int y = from_row; y < std::min(to_row, picture.height()); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (!picture.dot(x, y)) continue;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      ink.left = ink.left < 0 ? x : std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

std::vector<Band> bands_of(const Bitmap& picture, int gap) {
  std::vector<Band> bands;
  int blank = gap;
  for (int y = 0; y < picture.height(); ++y) {
    int left = -1, right = -1;
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.dot(x, y)) {
        if (left < 0) left = x;
        right = x;
      }
    }
    if (left < 0) {
      ++blank;
      continue;
    }
    if (blank >= gap || bands.empty()) {
      bands.push_back(Band{y, y, left, right});
    } else {
      Band& band = bands.back();
      band.bottom = y;
      band.left = std::min(band.left, left);
      band.right = std::max(band.right, right);
    }
    blank = 0;
  }
  return bands;
}

}  // namespace receipt::testing
