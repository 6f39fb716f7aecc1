#pragma once

// What the renderer's tests share: one renderer for the test binary, tickets written as text
// with the printer's byte names, and where the ink is on a picture.

#include <cstdint>
#include <string>
#include <vector>

#include "receipt/renderer.h"

namespace receipt::testing {

// The renderer with Debian's fonts; a test fails (and the binary stops) if they are missing.
Renderer& renderer();

Rendering render(const std::string& ticket, Paper paper = PAPER_80MM);

// The ink's bounding box; all -1 for a blank picture.
struct Ink {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive
};
Ink ink_of(const Bitmap& picture, int from_row = 0, int to_row = -1);

// Runs of rows holding ink, separated by at least `gap` blank rows: the lines and symbols
// of a ticket, top to bottom.
struct Band {
  int top, bottom, left, right;  // inclusive
};
std::vector<Band> bands_of(const Bitmap& picture, int gap);

}  // namespace receipt::testing
