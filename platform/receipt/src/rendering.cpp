/*
 * Gives event kinds printable names, joins a rendering's lines into one text, and draws its cuts
 * as dashed lines on a copy of the picture, leaving the original without them.
 */
#include "receipt/rendering.h"

#include <algorithm>

namespace receipt {

const char* event_kind_name(EventKind kind) {
  switch (kind) {
    case EventKind::full_cut:
      return "full cut";
    case EventKind::partial_cut:
      return "partial cut";
    case EventKind::drawer_pulse:
      return "drawer pulse";
    case EventKind::status_request:
      return "status request";
    case EventKind::unknown_command:
      return "unknown command";
    case EventKind::ignored_command:
      return "ignored command";
    case EventKind::refused_symbol:
      return "refused symbol";
    case EventKind::truncated_command:
      return "truncated command";
    case EventKind::paper_limit:
      return "paper limit";
  }
  // Reached when the value matches none of the cases.
  return "event";
}

std::string Rendering::text() const {
  std::string all;
  for (const std::string& line : lines) {
    all += line;
    all += '\n';
  }
  return all;
}

Bitmap picture_with_cuts(const Rendering& rendering) {
  Bitmap drawn = rendering.picture;
  for (const Event& event : rendering.events) {
    const bool full = event.kind == EventKind::full_cut;
    if (!full && event.kind != EventKind::partial_cut) continue;
    // The line goes just above the paper's position at the cut, inside the picture.
    const int y = std::min(event.y, drawn.height() - 1);
    // An empty picture has height 0, so y becomes -1 and there is no row to draw on.
    if (y < 0) continue;
    const int width = drawn.width();
    for (int x = 0; x < width; ++x) {
      const bool dash = (x / 6) % 2 == 0;
      // A partial cut leaves the middle of the paper uncut.
      const bool uncut = !full && x > width * 2 / 5 && x < width * 3 / 5;
      // Gaps are written white too, so the dashes stay visible across black ink. On 576 dots a
      // partial cut leaves 231 to 344 white.
      drawn.set(x, y, dash && !uncut);
    }
  }
  return drawn;
}

}  // namespace receipt
