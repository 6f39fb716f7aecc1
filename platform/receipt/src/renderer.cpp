/*
 * Loads the fonts once and turns a ticket's bytes into a picture, text and events. Each render
 * call feeds a new Printer through read_commands, so printer settings from one ticket do not carry
 * into the next, while the fonts are shared.
 */
#include "receipt/renderer.h"

#include "command_reader.h"
#include "fonts.h"
#include "printer.h"

namespace receipt {

FontFiles debian_font_files() {
  return FontFiles{
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
      "/usr/share/fonts/opentype/terminus/terminus-normal.otb",
  };
}

base::Result<Renderer, std::string> Renderer::create(const FontFiles& files) {
  auto fonts = Fonts::load(files);
  if (!fonts) return base::Err{std::move(fonts).error()};
  return Renderer(std::move(fonts).value());
}

Renderer::Renderer(std::unique_ptr<Fonts> fonts) : fonts_(std::move(fonts)) {}
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
Renderer::~Renderer() = default;

Rendering Renderer::render(std::span<const std::uint8_t> ticket, Paper paper) {
  Printer printer(*fonts_, paper);
  read_commands(ticket, printer);
  // finish is called on an rvalue: the printer is spent after this.
  return std::move(printer).finish();
}

}  // namespace receipt
