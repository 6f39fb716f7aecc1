#pragma once

// ESC/POS rendered as a receipt printer prints it. The ticket's bytes and the paper in; the
// picture, the text and the events out (receipt/rendering.h). Any bytes render: what is not
// understood is noted as an event, never thrown or crashed on, and the picture is bounded
// (MAX_PICTURE_ROWS).
//
//   auto renderer = receipt::Renderer::create();          // loads the fonts once
//   if (renderer) auto rendering = renderer->render(bytes, receipt::PAPER_80MM);

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/result.h"
#include "receipt/rendering.h"

namespace receipt {

// 16 m of paper: far more than any till prints in one job (a 2 MiB raster at 80 mm is 29 000
// rows), small enough that no ticket makes the picture grow past ~9 MB.
inline constexpr int MAX_PICTURE_ROWS = 131072;

struct FontFiles {
  std::string regular;  // a monospaced bitmap font with 12×24 and ~8×16 strikes (Terminus)
  std::string bold;
  std::string fallback;  // a scalable monospaced font for characters the first lacks
};

// Debian's fonts-dejavu-core and fonts-terminus-otb.
FontFiles debian_font_files();

class Fonts;

class Renderer {
 public:
  static base::Result<Renderer, std::string> create(const FontFiles& files = debian_font_files());

  Renderer(Renderer&&) noexcept;
  Renderer& operator=(Renderer&&) noexcept;
  ~Renderer();

  // Not const: the glyphs drawn are kept for the next tickets.
  Rendering render(std::span<const std::uint8_t> ticket, Paper paper);

 private:
  explicit Renderer(std::unique_ptr<Fonts> fonts);
  std::unique_ptr<Fonts> fonts_;
};

}  // namespace receipt
