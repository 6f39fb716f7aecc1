// Any bytes through the renderer: no crash, no hang, no unbounded allocation (libFuzzer's
// -rss_limit_mb guards the last), and a picture of the paper's width.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "receipt/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once: loading the fonts for each input would be most of the run.
  static receipt::Renderer renderer = [] {
    auto made = receipt::Renderer::create();
    if (!made) std::abort();
    return std::move(made).value();
  }();
  const std::span<const std::uint8_t> ticket(data, size);
  // The first byte picks the paper, so both widths are explored.
  const receipt::Paper paper =
      size > 0 && (data[0] & 1) ? receipt::PAPER_58MM : receipt::PAPER_80MM;
  const receipt::Rendering rendering = renderer.render(ticket, paper);
  if (rendering.picture.height() > 0 && rendering.picture.width() != paper.dots) std::abort();
  if (rendering.picture.height() > receipt::MAX_PICTURE_ROWS) std::abort();
  return 0;
}
