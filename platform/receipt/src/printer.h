#pragma once

// The printer's state and its paper: what each command does, once the command reader
// (command_reader.h) has cut the ticket into commands. One Printer renders one ticket.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "code_pages.h"
#include "fonts.h"
#include "receipt/rendering.h"
#include "symbols.h"

namespace receipt {

using Params = std::span<const std::uint8_t>;

// Bounds on what one ticket can make the printer keep, whatever its bytes.
inline constexpr std::size_t MAX_EVENTS = 4096;
inline constexpr std::size_t MAX_STYLED_GLYPHS = 2048;

class Printer {
 public:
  Printer(Fonts& fonts, Paper paper);

  // Where the command being run starts in the ticket, for its events.
  void at(int offset) { offset_ = offset; }
  void note(EventKind kind, std::string detail);

  // A byte of text, 0x20-0xFF.
  void character(std::uint8_t byte);
  Rendering finish() &&;

  // The handlers of the command table (command_table.cpp), one per command; each gets the
  // parameter bytes after the command's prefix.
  void line_feed(Params);
  void carriage_return(Params);
  void horizontal_tab(Params);
  void form_feed(Params);
  void cancel_line(Params);
  void initialize(Params);
  void print_mode(Params);            // ESC !
  void character_size(Params);        // GS !
  void emphasized(Params);            // ESC E
  void double_strike(Params);         // ESC G
  void underline(Params);             // ESC -
  void reverse(Params);               // GS B
  void upside_down(Params);           // ESC {
  void rotation(Params);              // ESC V
  void font(Params);                  // ESC M
  void right_spacing(Params);         // ESC SP
  void default_line_spacing(Params);  // ESC 2
  void line_spacing(Params);          // ESC 3
  void justification(Params);         // ESC a
  void feed_lines(Params);            // ESC d
  void feed_dots(Params);             // ESC J
  void absolute_position(Params);     // ESC $
  void relative_position(Params);     // ESC backslash
  void left_margin(Params);           // GS L
  void printing_width(Params);        // GS W
  void tab_positions(Params);         // ESC D
  void code_table(Params);            // ESC t
  void international_set(Params);     // ESC R
  void bit_image(Params);             // ESC *
  void raster_image(Params);          // GS v 0
  void graphics(Params);              // GS ( L
  void graphics_long(Params);         // GS 8 L
  void barcode(Params);               // GS k
  void barcode_height(Params);        // GS h
  void barcode_module_width(Params);  // GS w
  void hri_position(Params);          // GS H
  void hri_font(Params);              // GS f
  void two_dimensional(Params);       // GS ( k
  void cut(Params);                   // GS V
  void partial_cut_one(Params);       // ESC i
  void partial_cut_three(Params);     // ESC m
  void drawer_pulse(Params);          // ESC p
  void realtime_request(Params);      // DLE DC4
  void status_request(Params);        // DLE EOT, DLE ENQ, GS r, GS I
  void ignored(Params);               // known, skipped by its length, nothing on paper

  // The name of the command being run, for its events ("GS ( k"); set by the reader.
  void named(std::string_view name) { command_name_ = name; }

 private:
  struct Style {
    FontId font = FontId::a;
    bool emphasized = false;
    bool double_strike = false;
    int underline = 0;  // dots: 0, 1 or 2
    bool reverse = false;
    bool upside_down = false;
    bool rotated = false;
    int width = 1;   // 1-8
    int height = 1;  // 1-8
    int right_spacing = 0;
    friend bool operator==(const Style&, const Style&) = default;
  };
  struct Placed {
    int x;
    std::shared_ptr<const Bitmap> bitmap;
    bool upside_down;
  };
  struct Line {
    std::vector<Placed> items;
    int x = 0;  // the next character's position from the printing area's left edge
    std::string text;
    int text_columns = 0;
  };
  struct QrSettings {
    int module = 3;
    int error_correction = 0;  // L
    std::string data;
  };
  struct Pdf417Settings {
    int columns = 0;
    int module_width = 3;
    int row_height = 3;
    int error_level = 1;
    std::string data;
  };
  struct Graphics {
    Bitmap bitmap;  // the stored raster, scaled
  };

  void reset();
  int area_width() const;
  int char_width() const;
  std::shared_ptr<const Bitmap> styled_glyph(char32_t character);
  void place(std::shared_ptr<const Bitmap> bitmap, bool upside_down);
  void pad_text_to(int x);
  // Prints the line buffer and moves the paper at least `feed` dots (and at least the line's
  // height). A line that holds nothing just feeds.
  void print_line(int feed);
  void print_line_if_any();
  // Where a block `width` dots wide starts under the current justification.
  int aligned_x(int width) const;
  // Draws a block at the paper's position and moves the paper past it.
  void print_block(const Bitmap& block);
  void draw(const Bitmap& bitmap, int x, int y);
  // The rows, or the greatest length of paper (noted once) if they are more.
  int within_paper(int rows);
  bool grow_to(int rows);
  void feed(int dots);
  void print_modules(const Modules& modules, int module_width, int module_height);
  void print_stored_graphics();
  void store_graphics(Params data);
  void graphics_function(Params body);
  void qr_function(int fn, Params args);
  void pdf417_function(int fn, Params args);
  Bitmap hri_text(const std::string& text, FontId font) const;
  Bitmap bars_of(const Modules& modules, Barcode type) const;

  Fonts& fonts_;
  Paper paper_;
  Bitmap picture_;
  int paper_y_ = 0;
  bool limit_noted_ = false;
  int offset_ = 0;
  std::string_view command_name_;
  std::vector<std::string> lines_;
  std::vector<Event> events_;
  std::unordered_map<std::uint64_t, std::shared_ptr<const Bitmap>> styled_;

  // Settings ESC @ brings back.
  Style style_;
  int line_spacing_ = 30;
  int justification_ = 0;  // 0 left, 1 centre, 2 right
  int left_margin_ = 0;
  int printing_width_ = 0;
  std::vector<int> tabs_;  // in characters
  const code_pages::UpperHalf* table_ = &code_pages::cp437;
  int international_set_ = 0;
  int barcode_height_ = 162;
  int barcode_module_ = 3;
  int hri_position_ = 0;
  FontId hri_font_ = FontId::a;
  QrSettings qr_;
  Pdf417Settings pdf417_;
  Graphics graphics_;
  Line line_;
};

}  // namespace receipt
