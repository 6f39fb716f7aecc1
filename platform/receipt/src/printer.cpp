/*
 * Plays the part of the print head: characters and line graphics gather in line_, and print_line
 * draws them onto picture_ at paper_y_ and moves the paper on. Rasters, stored graphics and
 * symbols bypass the line, so their handlers print a pending line first and then draw at paper_y_.
 * The command reader sets the offset and the command's name before it runs a handler, and note()
 * copies them into events. Style, margins and symbol settings last from one command to the next
 * until reset() restores them. finish() closes the last line and moves the results out.
 */
#include "printer.h"

#include <algorithm>
#include <cstring>

#include "receipt/renderer.h"
#include "text/utf.h"

namespace receipt {
namespace {

// A byte past the end reads as 0, so handlers can ask for parameters without checking the length
// first.
int param(Params p, std::size_t i) { return i < p.size() ? p[i] : 0; }
// Low byte first: 0x40 0x02 is 0x0240, or 576.
int word(Params p, std::size_t i) { return param(p, i) | (param(p, i + 1) << 8); }
// ESC/POS takes 0/1 and their digits '0'/'1' alike for its switches.
int switch_value(int n) { return n >= '0' && n <= '9' ? n - '0' : n; }

// Each black dot becomes a block of sx by sy dots; at 1 by 1 the bitmap is just copied.
Bitmap scaled(const Bitmap& from, int sx, int sy) {
  if (sx == 1 && sy == 1) return from;
  Bitmap to(from.width() * sx, from.height() * sy);
  for (int y = 0; y < from.height(); ++y) {
    for (int x = 0; x < from.width(); ++x) {
      if (!from.dot(x, y)) continue;
      for (int dy = 0; dy < sy; ++dy) {
        for (int dx = 0; dx < sx; ++dx) to.set(x * sx + dx, y * sy + dy);
      }
    }
  }
  return to;
}

// Width and height change places: a 12×24 glyph becomes 24×12, and its top left dot lands at the
// top right.
Bitmap rotated_clockwise(const Bitmap& from) {
  Bitmap to(from.height(), from.width());
  for (int y = 0; y < from.height(); ++y) {
    for (int x = 0; x < from.width(); ++x) {
      if (from.dot(x, y)) to.set(from.height() - 1 - y, x);
    }
  }
  return to;
}

// A half turn, mirrored both ways, which keeps the size.
Bitmap turned_over(const Bitmap& from) {
  Bitmap to(from.width(), from.height());
  for (int y = 0; y < from.height(); ++y) {
    for (int x = 0; x < from.width(); ++x) {
      if (from.dot(x, y)) to.set(from.width() - 1 - x, from.height() - 1 - y);
    }
  }
  return to;
}

// The bytes from an index to the end, NULs included; empty when the index is at or past the end.
std::string bytes_text(Params p, std::size_t from) {
  return from < p.size() ? std::string(p.begin() + static_cast<std::ptrdiff_t>(from), p.end())
                         : std::string();
}

}  // namespace

// The picture starts with no rows and grows as things are drawn.
Printer::Printer(Fonts& fonts, Paper paper)
    : fonts_(fonts), paper_(paper), picture_(paper.dots, 0) {
  reset();
}

// Shared by the constructor and ESC @. The graphics stored by GS ( L are not among the settings
// put back, so they can still be printed after ESC @.
void Printer::reset() {
  style_ = Style{};
  line_spacing_ = 30;  // 1/6 inch
  justification_ = 0;
  left_margin_ = 0;
  printing_width_ = paper_.dots;
  tabs_.clear();
  // A stop every 8 columns, from 8 to 256: 32 stops. They are columns, not dots, and turn into
  // dots when a tab is used.
  for (int column = 8; column <= 8 * 32; column += 8) tabs_.push_back(column);
  table_ = &code_pages::cp437;
  international_set_ = 0;
  barcode_height_ = 162;
  barcode_module_ = 3;
  hri_position_ = 0;
  hri_font_ = FontId::a;
  qr_ = QrSettings{};
  pdf417_ = Pdf417Settings{};
}

// The list holds at most MAX_EVENTS + 1 entries: the extra one stands in for the first event left
// out and carries its offset, and later ones are dropped.
void Printer::note(EventKind kind, std::string detail) {
  // A ticket of nothing but unknown commands would otherwise note a million of them.
  if (events_.size() == MAX_EVENTS) {
    events_.push_back(Event{EventKind::unknown_command, offset_, paper_y_,
                            "more events than " + std::to_string(MAX_EVENTS) + ", not listed"});
  }
  if (events_.size() > MAX_EVENTS) return;
  events_.push_back(Event{kind, offset_, paper_y_, std::move(detail)});
}

// The dots a line may fill, counted from the left margin. On a paper of 576 dots, a margin of 100
// leaves 476 even if the printing width is set to 576. It can be 0, after a printing width of 0.
int Printer::area_width() const {
  return std::max(0, std::min(printing_width_, paper_.dots - left_margin_));
}

// The spacing is scaled along with the character, as styled_glyph does it: font A with 2 dots of
// spacing at double width takes (12 + 2) × 2 = 28 dots.
int Printer::char_width() const {
  const CellSize cell = cell_of(style_.font);
  return (cell.width + style_.right_spacing) * style_.width;
}

// ---------------------------------------------------------------- text

std::shared_ptr<const Bitmap> Printer::styled_glyph(char32_t character) {
  const auto& s = style_;
  // All that changes the look must be in the key, or a cached glyph would appear in the wrong
  // style. Each field has its own bits: width and height less one take three bits each, which fits
  // since sizes stop at 8, and the low eight bits hold the spacing.
  const std::uint64_t key = (static_cast<std::uint64_t>(character) << 32) |
                            (static_cast<std::uint64_t>(s.font) << 31) |
                            (static_cast<std::uint64_t>(s.emphasized || s.double_strike) << 30) |
                            (static_cast<std::uint64_t>(s.underline) << 28) |
                            (static_cast<std::uint64_t>(s.reverse) << 27) |
                            (static_cast<std::uint64_t>(s.upside_down) << 26) |
                            (static_cast<std::uint64_t>(s.rotated) << 25) |
                            (static_cast<std::uint64_t>(s.width - 1) << 22) |
                            (static_cast<std::uint64_t>(s.height - 1) << 19) |
                            static_cast<std::uint64_t>(std::min(s.right_spacing, 255));
  auto found = styled_.find(key);
  if (found != styled_.end()) return found->second;

  const Bitmap& glyph = fonts_.glyph(character, s.font, s.emphasized || s.double_strike);
  // The order of the steps below shapes the result: the spacing is part of the cell, so underline
  // and reverse cover it too, and scaling comes after both, so an underline of one row is two rows
  // thick at double height.
  Bitmap cell(glyph.width() + s.right_spacing, glyph.height());
  cell.draw(glyph, 0, 0);
  // Turning starts again from the bare glyph, so the spacing stays on the right of the turned
  // character instead of ending up below it.
  if (s.rotated) {
    Bitmap turned = rotated_clockwise(glyph);
    cell = Bitmap(turned.width() + s.right_spacing, turned.height());
    cell.draw(turned, 0, 0);
  }
  for (int row = 0; row < s.underline; ++row) {
    for (int x = 0; x < cell.width(); ++x) cell.set(x, cell.height() - 1 - row);
  }
  // After the underline, which therefore shows white on the black cell.
  if (s.reverse) {
    for (int y = 0; y < cell.height(); ++y) {
      for (int x = 0; x < cell.width(); ++x) cell.set(x, y, !cell.dot(x, y));
    }
  }
  Bitmap sized = scaled(cell, s.width, s.height);
  if (s.upside_down) sized = turned_over(sized);
  auto shared = std::make_shared<const Bitmap>(std::move(sized));
  // A ticket that changes its style before every character must not keep them all: the
  // line holds the ones it prints.
  if (styled_.size() >= MAX_STYLED_GLYPHS) styled_.clear();
  styled_.emplace(key, shared);
  return shared;
}

// Adds a bitmap at the line's current position, wrapping first when it would pass the right edge.
// A bitmap wider than the whole area is dropped, though a line already begun is still printed.
void Printer::place(std::shared_ptr<const Bitmap> bitmap, bool upside_down) {
  if (line_.x + bitmap->width() > area_width()) {
    if (line_.items.empty() && line_.x == 0) return;  // wider than the paper: not printed
    print_line(line_spacing_);                        // the line is full: the printer wraps
    if (bitmap->width() > area_width()) return;
  }
  // Read before the pointer is moved into the line.
  const int width = bitmap->width();
  line_.items.push_back(Placed{line_.x, std::move(bitmap), upside_down});
  line_.x += width;
}

// Adds spaces until the text stands at the column nearest to x, so that the text lines keep the
// look of tabs and positions. With 12-dot characters, x = 100 gives 8 spaces, since 8 × 12 = 96 is
// no longer below 100 - 6. Columns are counted apart from the string because a UTF-8 character may
// take several bytes. Moving back removes nothing.
void Printer::pad_text_to(int x) {
  const int width = std::max(1, char_width());
  while (line_.text_columns * width < x - width / 2) {
    line_.text += ' ';
    ++line_.text_columns;
  }
}

void Printer::character(std::uint8_t byte) {
  const char32_t c = character_for(byte, *table_, international_set_);
  auto glyph = styled_glyph(c);
  // Wraps here rather than in place(), so that the padding and the character's text go to the new
  // line and not to the one just finished.
  if (line_.x + glyph->width() > area_width() && !line_.items.empty()) print_line(line_spacing_);
  pad_text_to(line_.x);
  place(std::move(glyph), style_.upside_down);
  // U+FFFD gets a blank cell from the fonts, but a question mark in the text.
  text::append_utf8(line_.text, c == 0xFFFD ? U'?' : c);
  ++line_.text_columns;
}

void Printer::print_line(int feed_dots) {
  int height = 0;
  int content = 0;
  bool upside_down = false;
  for (const Placed& item : line_.items) {
    height = std::max(height, item.bitmap->height());
    // The right edge of the content, gaps from tabs included, so alignment shifts the line as a
    // whole.
    content = std::max(content, item.x + item.bitmap->width());
    // One upside-down item is enough to mirror the order of the whole line. With two 12-dot
    // characters the content is 24 wide: the one at 0 goes to 12 and the one at 12 goes to 0.
    upside_down = upside_down || item.upside_down;
  }
  if (!line_.items.empty()) {
    const int left = aligned_x(content);
    for (const Placed& item : line_.items) {
      // Upside-down printing turns the whole line over, so its characters go right to left.
      const int x = upside_down ? content - item.x - item.bitmap->width() : item.x;
      // Characters of different heights share the baseline, at the line's foot.
      draw(*item.bitmap, left + x, paper_y_ + height - item.bitmap->height());
    }
  }
  // Trailing spaces are not paper-visible; keep the text as a person reads the line.
  while (!line_.text.empty() && line_.text.back() == ' ') line_.text.pop_back();
  lines_.push_back(std::move(line_.text));
  line_ = Line{};
  // Comes after the drawing, which takes paper_y_ as the top of the line.
  feed(std::max(feed_dots, height));
}

// A moved position counts as a begun line even with nothing on it. The paper moves by the line's
// own height, without line spacing, so what follows sits directly below.
void Printer::print_line_if_any() {
  if (!line_.items.empty() || line_.x != 0) print_line(0);
}

// In an area of 576 dots, a 200-dot block has 376 free: it starts at 188 when centred and at 376
// when set right. One wider than the area starts at the left margin.
int Printer::aligned_x(int width) const {
  const int free = std::max(0, area_width() - width);
  const int shift = justification_ == 1 ? free / 2 : justification_ == 2 ? free : 0;
  return left_margin_ + shift;
}

// Caps a row count at the picture's greatest length and notes the limit the first time. The flag
// is set before note() is called, and the event carries the row reached before the feed that went
// too far.
int Printer::within_paper(int rows) {
  if (rows <= MAX_PICTURE_ROWS) return rows;
  if (!limit_noted_) {
    limit_noted_ = true;
    note(EventKind::paper_limit, std::to_string(MAX_PICTURE_ROWS) + " rows");
  }
  return MAX_PICTURE_ROWS;
}

// Makes the picture at least this long, up to the limit; it does not shrink it. Growing may move
// the dots in memory, so row pointers must be taken afterwards.
bool Printer::grow_to(int rows) {
  if (rows <= picture_.height()) return true;
  rows = within_paper(rows);
  picture_.resize_height(rows);
  return rows > 0;
}

void Printer::draw(const Bitmap& bitmap, int x, int y) {
  // A bitmap starting past the limit is skipped; one that crosses it loses its lower rows in
  // Bitmap::draw.
  if (bitmap.empty() || y >= MAX_PICTURE_ROWS) return;
  grow_to(y + bitmap.height());
  picture_.draw(bitmap, x, y);
}

// Negative amounts count as 0, so the paper does not run backwards. The picture is not lengthened
// here; finish() adds the blank rows at the end.
void Printer::feed(int dots) { paper_y_ = within_paper(paper_y_ + std::max(dots, 0)); }

// For blocks that stand on their own rows. The caller must have printed the pending line, or the
// block would land where that line is still to be drawn.
void Printer::print_block(const Bitmap& block) {
  draw(block, aligned_x(block.width()), paper_y_);
  feed(block.height());
}

// ---------------------------------------------------------------- the command handlers

void Printer::line_feed(Params) { print_line(line_spacing_); }
// CR prints nothing: printers ignore it unless set to feed on it, and page-side encoders
// send it after each LF.
void Printer::carriage_return(Params) {}
// Ends a pending line without any further feed.
void Printer::form_feed(Params) { print_line_if_any(); }
// Drops the text along with the dots, so a cancelled line does not show up in lines_.
void Printer::cancel_line(Params) { line_ = Line{}; }

// Goes to the first stop to the right of the position, measured in characters of the current
// style: column 8 is dot 96 in plain font A. This relies on tabs_ being in ascending order. With
// no stop left, or one beyond the area, the position stays.
void Printer::horizontal_tab(Params) {
  const int width = std::max(1, char_width());
  for (int column : tabs_) {
    const int x = column * width;
    if (x > line_.x) {
      if (x > area_width()) return;
      line_.x = x;
      pad_text_to(x);
      return;
    }
  }
}

void Printer::initialize(Params) {
  // The buffer is cleared, the settings go back to the printer's own; the paper stays.
  line_ = Line{};
  reset();
}

// Sets all five attributes at once, so a clear bit turns its attribute off: 0x30 means double
// width and height in font A, without emphasis or underline. Double strike, reverse and rotation
// are left alone.
void Printer::print_mode(Params p) {
  const int n = param(p, 0);
  style_.font = (n & 0x01) ? FontId::b : FontId::a;
  style_.emphasized = (n & 0x08) != 0;
  style_.height = (n & 0x10) ? 2 : 1;
  style_.width = (n & 0x20) ? 2 : 1;
  style_.underline = (n & 0x80) ? 1 : 0;
}

// The high nibble is the width less one, the low nibble the height less one: 0x11 is 2 by 2. If
// either is out of range, neither changes.
void Printer::character_size(Params p) {
  const int n = param(p, 0);
  const int width = ((n >> 4) & 0x0F) + 1;
  const int height = (n & 0x0F) + 1;
  if (width > 8 || height > 8) return;  // out of range: the printer ignores the command
  style_.width = width;
  style_.height = height;
}

void Printer::emphasized(Params p) { style_.emphasized = (param(p, 0) & 1) != 0; }
void Printer::double_strike(Params p) { style_.double_strike = (param(p, 0) & 1) != 0; }
void Printer::underline(Params p) {
  const int n = switch_value(param(p, 0));
  // Also the thickness in rows; other values keep the current underline.
  if (n <= 2) style_.underline = n;
}
void Printer::reverse(Params p) { style_.reverse = (param(p, 0) & 1) != 0; }
void Printer::upside_down(Params p) { style_.upside_down = (param(p, 0) & 1) != 0; }
void Printer::rotation(Params p) {
  const int n = switch_value(param(p, 0));
  style_.rotated = n == 1 || n == 2;
}
void Printer::font(Params p) {
  const int n = switch_value(param(p, 0));
  style_.font = n == 0 ? FontId::a : FontId::b;
}
void Printer::right_spacing(Params p) { style_.right_spacing = param(p, 0); }
void Printer::default_line_spacing(Params) { line_spacing_ = 30; }
// Zero is accepted: lines then advance by their own height.
void Printer::line_spacing(Params p) { line_spacing_ = param(p, 0); }
void Printer::justification(Params p) {
  const int n = switch_value(param(p, 0));
  if (n <= 2) justification_ = n;
}
// The two feeds add up: a pending 24-dot line followed by ESC d 2 at a spacing of 30 moves the
// paper 24 + 60 = 84 dots.
void Printer::feed_lines(Params p) {
  print_line_if_any();
  feed(param(p, 0) * line_spacing_);
}
// Here the feed includes the pending line's height: ESC J 40 after a 24-dot line moves 40 dots in
// all, and ESC J 10 moves 24.
void Printer::feed_dots(Params p) {
  if (!line_.items.empty() || line_.x != 0) {
    print_line(param(p, 0));
  } else {
    feed(param(p, 0));
  }
}

// Counted from the start of the line's content, not from the paper's edge. A target outside the
// area leaves the position as it was; moving back is allowed, and later characters then print over
// earlier ones.
void Printer::absolute_position(Params p) {
  const int x = word(p, 0);
  if (x > area_width()) return;
  line_.x = x;
  pad_text_to(x);
}

void Printer::relative_position(Params p) {
  // The 16 bits are a signed distance: 0xFFF6 is -10, a move to the left.
  const int delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(word(p, 0)));
  const int x = line_.x + delta;
  if (x < 0 || x > area_width()) return;
  line_.x = x;
  pad_text_to(x);
}

// Stops one dot short of the paper's width, so the margin itself cannot use up the area. The
// printing width below is stored as given and limited in area_width().
void Printer::left_margin(Params p) { left_margin_ = std::min(word(p, 0), paper_.dots - 1); }
void Printer::printing_width(Params p) { printing_width_ = word(p, 0); }

// Replaces all stops and ends at NUL or at the first column that does not increase, which keeps
// the order horizontal_tab needs: 10, 20, 15, 30 leaves 10 and 20. An empty list removes the
// stops.
void Printer::tab_positions(Params p) {
  tabs_.clear();
  for (std::uint8_t column : p) {
    if (column == 0) break;
    if (!tabs_.empty() && column <= tabs_.back()) break;
    tabs_.push_back(column);
  }
}

void Printer::code_table(Params p) {
  const int n = param(p, 0);
  if (const code_pages::UpperHalf* table = code_page_numbered(n)) {
    table_ = table;
  } else {
    note(EventKind::ignored_command,
         "ESC t " + std::to_string(n) + ": no such character table here");
  }
}

// An unknown set keeps the current one without an event, unlike an unknown character table.
void Printer::international_set(Params p) {
  const int n = param(p, 0);
  if (international_set_known(n)) international_set_ = n;
}

// ---------------------------------------------------------------- images

void Printer::bit_image(Params p) {
  // The data run column by column, from top to bottom, with the highest bit uppermost. Both kinds
  // of mode come out 24 rows tall: 100 columns in mode 33 take 300 bytes and give 100×24 dots,
  // while in mode 0 they take 100 bytes and give 200×24.
  const int mode = param(p, 0);
  const int columns = word(p, 1);
  const bool tall = mode == 32 || mode == 33;
  // 203-dpi heads: the single-density modes print each column twice as wide, and the 8-dot
  // modes each dot three rows tall (the head's 24 dots in 8).
  const int sx = (mode == 0 || mode == 32) ? 2 : 1;
  const int sy = tall ? 1 : 3;
  const int bytes_per_column = tall ? 3 : 1;
  Bitmap image(columns * sx, bytes_per_column * 8 * sy);
  for (int c = 0; c < columns; ++c) {
    for (int b = 0; b < bytes_per_column; ++b) {
      const int byte = param(p, 3 + static_cast<std::size_t>(c * bytes_per_column + b));
      for (int bit = 0; bit < 8; ++bit) {
        if (!((byte >> (7 - bit)) & 1)) continue;
        for (int dy = 0; dy < sy; ++dy) {
          for (int dx = 0; dx < sx; ++dx) image.set(c * sx + dx, (b * 8 + bit) * sy + dy);
        }
      }
    }
  }
  // Part of the line, as characters are; what does not fit the line is not printed.
  if (line_.x + image.width() > area_width()) {
    Bitmap clipped(std::max(0, area_width() - line_.x), image.height());
    clipped.draw(image, 0, 0);
    image = std::move(clipped);
  }
  // No columns, or no room left on the line: nothing joins the line.
  if (image.width() == 0) return;
  const int width = image.width();
  // Added directly rather than through place(), which would wrap an image that had to be clipped
  // instead.
  line_.items.push_back(Placed{line_.x, std::make_shared<const Bitmap>(std::move(image)), false});
  line_.x += width;
}

void Printer::raster_image(Params p) {
  // GS v 0 m xL xH yL yH d1...dk
  const int mode = switch_value(param(p, 0));
  const int bytes_per_row = word(p, 1);
  const int rows = word(p, 3);
  // Bit 0 of the mode doubles the width and bit 1 the height, so mode 3 doubles both.
  const int sx = (mode & 1) ? 2 : 1;
  const int sy = (mode & 2) ? 2 : 1;
  // Must come before paper_y_ is read: it moves the paper below the pending line.
  print_line_if_any();
  const int width = bytes_per_row * 8 * sx;
  const int x = aligned_x(width);
  const Params data = p.subspan(std::min<std::size_t>(5, p.size()));
  if (sx == 1 && (x & 7) == 0) {
    // The common case, a 2 MiB logo or a whole ticket as a picture: rows straight into the
    // paper's rows, without a picture of its own in between.
    const int height = rows * sy;
    const int top = paper_y_;
    // The row pointers below are taken after this growth, which may move the picture's storage.
    if (!grow_to(top + height)) return;
    // Clips at the paper's edge: with x = 0 on 576 dots, a row of 80 bytes has 72 copied. The
    // source still steps by the full 80, so the rows stay in line.
    const int visible_bytes = std::max(0, std::min(bytes_per_row, (paper_.dots - x) / 8));
    for (int r = 0; r < rows; ++r) {
      for (int dy = 0; dy < sy; ++dy) {
        const int y = top + r * sy + dy;
        if (y >= picture_.height()) break;
        std::uint8_t* to = picture_.row(y) + x / 8;
        const std::uint8_t* from =
            data.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(bytes_per_row);
        for (int i = 0; i < visible_bytes; ++i) to[i] = static_cast<std::uint8_t>(to[i] | from[i]);
      }
    }
    feed(height);
    return;
  }
  // Double width, or a start that is not on a byte boundary, goes through a picture of its own.
  // The copies need all the bytes the header announces; the command table's length rule makes sure
  // they are there before the handler runs.
  Bitmap image(bytes_per_row * 8, rows);
  for (int r = 0; r < rows; ++r) {
    std::memcpy(image.row(r),
                data.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(bytes_per_row),
                static_cast<std::size_t>(bytes_per_row));
  }
  print_block(scaled(image, sx, sy));
}

void Printer::graphics(Params p) {
  // GS ( L pL pH m fn ...: the body follows the two length bytes.
  graphics_function(p.subspan(std::min<std::size_t>(2, p.size())));
}

void Printer::graphics_long(Params p) {
  // GS 8 L p1 p2 p3 p4 m fn ...
  graphics_function(p.subspan(std::min<std::size_t>(4, p.size())));
}

// The body starts with m, which is not looked at, and then fn. Storing and printing are separate
// functions, so a ticket can store a picture once and print it several times.
void Printer::graphics_function(Params body) {
  const int fn = param(body, 1);
  if (fn == 112) {
    store_graphics(body.subspan(std::min<std::size_t>(2, body.size())));
  } else if (fn == 50 || fn == 2) {
    print_stored_graphics();
  } else if (fn == 48 || fn == 0 || fn == 64 || fn == 80) {
    note(EventKind::status_request, std::string(command_name_) + " fn " + std::to_string(fn));
  } else {
    note(EventKind::ignored_command, std::string(command_name_) + " fn " + std::to_string(fn));
  }
}

void Printer::store_graphics(Params p) {
  // a bx by c xL xH yL yH d1...dk: a raster of x × y dots, rows of ceil(x/8) bytes.
  const int sx = param(p, 1) == 2 ? 2 : 1;
  const int sy = param(p, 2) == 2 ? 2 : 1;
  const int width = word(p, 4);
  const int height = word(p, 6);
  const int stride = (width + 7) / 8;
  const Params data = p.subspan(std::min<std::size_t>(8, p.size()));
  // This check must stand before the copies below, which read stride × height bytes. A refused
  // picture leaves the one stored before in place.
  if (data.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) ||
      width > 2047 || height > 1662) {
    note(EventKind::ignored_command,
         std::string(command_name_) + ": graphics data do not match their size");
    return;
  }
  Bitmap image(width, height);
  for (int r = 0; r < height; ++r) {
    // Bitmap rows have the same stride, so each is copied whole. For a width of 11 the stride is 2
    // and the mask is the low byte of 0xFF00 >> 3, 0xE0, which keeps the last three dots.
    std::memcpy(image.row(r),
                data.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride),
                static_cast<std::size_t>(stride));
    // Dots past the width in the last byte are padding.
    if (width % 8 != 0)
      image.row(r)[stride - 1] &= static_cast<std::uint8_t>(0xFF00U >> (width % 8));
  }
  graphics_.bitmap = scaled(image, sx, sy);
}

// The stored picture is kept for another print. With nothing stored, the pending line is not ended
// either.
void Printer::print_stored_graphics() {
  if (graphics_.bitmap.empty()) return;
  print_line_if_any();
  print_block(graphics_.bitmap);
}

// ---------------------------------------------------------------- symbols

Bitmap Printer::hri_text(const std::string& text, FontId font) const {
  const CellSize cell = cell_of(font);
  Bitmap row(static_cast<int>(text.size()) * cell.width, cell.height);
  for (std::size_t i = 0; i < text.size(); ++i) {
    row.draw(fonts_.glyph(static_cast<unsigned char>(text[i]), font, false),
             static_cast<int>(i) * cell.width, 0);
  }
  return row;
}

// Draws each dark module as a block of the given dots. Callers check the width first, since a
// clipped symbol could not be read.
void Printer::print_modules(const Modules& modules, int module_width, int module_height) {
  Bitmap symbol(modules.width * module_width, modules.rows * module_height);
  for (int y = 0; y < modules.rows; ++y) {
    for (int x = 0; x < modules.width; ++x) {
      if (!modules.at(x, y)) continue;
      for (int dy = 0; dy < module_height; ++dy) {
        for (int dx = 0; dx < module_width; ++dx)
          symbol.set(x * module_width + dx, y * module_height + dy);
      }
    }
  }
  print_block(symbol);
}

// The two-width symbologies' wide elements, from Epson's GS w table ("narrow:wide" for
// CODE39, ITF and CODABAR at n = 2..6 dots); the others are multiples of the module.
namespace {
// The index must stay within 0 to 6; GS w and reset() keep the module width between 1 and 6.
int wide_element(int narrow) {
  constexpr int WIDE[] = {0, 3, 5, 8, 10, 13, 15};
  return WIDE[narrow];
}
}  // namespace

// Turns the first row of modules into bars in the printer's own widths. At a module of 3 dots, a
// run of two modules is 8 dots wide in CODE39, by the table above, but 6 in a symbology whose
// widths are multiples.
Bitmap Printer::bars_of(const Modules& modules, Barcode type) const {
  const bool two_widths =
      type == Barcode::code39 || type == Barcode::itf || type == Barcode::codabar;
  // zint draws wide elements as runs of 2 or 3 modules; the printer's wide is its own.
  std::vector<std::pair<bool, int>> elements;  // dark, dots
  for (int x = 0; x < modules.width;) {
    const bool dark = modules.at(x, 0);
    int run = 1;
    while (x + run < modules.width && modules.at(x + run, 0) == dark) ++run;
    x += run;
    const int dots = two_widths ? (run == 1 ? barcode_module_ : wide_element(barcode_module_))
                                : run * barcode_module_;
    elements.emplace_back(dark, dots);
  }
  int width = 0;
  for (const auto& element : elements) width += element.second;
  Bitmap bars(width, barcode_height_);
  int x = 0;
  for (const auto& [dark, dots] : elements) {
    if (dark) {
      for (int y = 0; y < barcode_height_; ++y) {
        for (int dx = 0; dx < dots; ++dx) bars.set(x + dx, y);
      }
    }
    x += dots;
  }
  return bars;
}

void Printer::barcode(Params p) {
  int m = param(p, 0);
  std::string data;
  if (m <= 6) {
    // Function A: the data end at NUL.
    data = bytes_text(p, 1);
    if (!data.empty() && data.back() == '\0') data.pop_back();
    // Function A's 0 to 6 become function B's 65 to 71, so one numbering serves the rest, the
    // event texts included.
    m += 65;
  } else {
    data = bytes_text(p, 2);
  }
  if (m < 65 || m > 73) {
    note(EventKind::ignored_command, "GS k " + std::to_string(m) + ": symbology not rendered");
    return;
  }
  // Done before encoding, so a refused symbol still ends the line before it.
  print_line_if_any();
  auto modules = encode_barcode(static_cast<Barcode>(m), data);
  if (!modules) {
    note(EventKind::refused_symbol, "GS k " + std::to_string(m) + ": " + modules.error());
    return;
  }
  const Bitmap bars = bars_of(*modules, static_cast<Barcode>(m));
  if (bars.width() > area_width()) {
    note(EventKind::refused_symbol, "GS k " + std::to_string(m) + ": wider than the paper");
    return;
  }
  const std::string human = modules->human_readable.empty() ? data : modules->human_readable;
  const Bitmap hri = hri_text(human, hri_font_);
  const bool above = hri_position_ == 1 || hri_position_ == 3;
  const bool below = hri_position_ == 2 || hri_position_ == 3;
  // The human-readable text is centred on the bars, as printers put it.
  const int bars_x = aligned_x(bars.width());
  // Text wider than its bars hangs out equally on both sides: 120 dots over 100 start 10 dots to
  // the left. The start may even be negative; drawing clips it.
  const int hri_x = bars_x + (bars.width() - hri.width()) / 2;
  // Each part is drawn at paper_y_ and then fed, so the order here is the order on paper. Position
  // 3 prints the text twice and records it twice in lines_.
  if (above) {
    draw(hri, hri_x, paper_y_);
    feed(hri.height());
    lines_.push_back(human);
  }
  draw(bars, bars_x, paper_y_);
  feed(bars.height());
  if (below) {
    draw(hri, hri_x, paper_y_);
    feed(hri.height());
    lines_.push_back(human);
  }
}

void Printer::barcode_height(Params p) {
  if (param(p, 0) >= 1) barcode_height_ = param(p, 0);
}
void Printer::barcode_module_width(Params p) {
  const int n = param(p, 0);
  if (n >= 1 && n <= 6) barcode_module_ = n;
}
void Printer::hri_position(Params p) {
  const int n = switch_value(param(p, 0));
  if (n <= 3) hri_position_ = n;
}
void Printer::hri_font(Params p) {
  hri_font_ = (switch_value(param(p, 0)) & 1) ? FontId::b : FontId::a;
}

// The two length bytes are still in front, which is why cn is at index 2 and the arguments start
// at 4.
void Printer::two_dimensional(Params p) {
  // GS ( k pL pH cn fn [arguments]
  const int cn = param(p, 2);
  const int fn = param(p, 3);
  const Params args = p.subspan(std::min<std::size_t>(4, p.size()));
  if (cn == 49) {
    qr_function(fn, args);
  } else if (cn == 48) {
    pdf417_function(fn, args);
  } else {
    note(EventKind::ignored_command, "GS ( k cn " + std::to_string(cn) + ": symbol not rendered");
  }
}

// Settings and data gather over several commands, and fn 81 prints what is stored. Values out of
// range keep the earlier setting. The data stay, so another fn 81 prints the same symbol again.
void Printer::qr_function(int fn, Params args) {
  switch (fn) {
    case 65:
      break;  // the model: zint draws model 2, which every reader takes
    case 67:
      if (param(args, 0) >= 1 && param(args, 0) <= 16) qr_.module = param(args, 0);
      break;
    case 69:
      // The digits '0' to '3' become levels 0 to 3.
      if (param(args, 0) >= 48 && param(args, 0) <= 51) qr_.error_correction = param(args, 0) - 48;
      break;
    case 80:
      // The first argument is skipped; the data begin after it.
      qr_.data = bytes_text(args, 1);
      break;
    case 81: {
      print_line_if_any();
      auto modules = encode_qr(qr_.data, qr_.error_correction);
      if (!modules) {
        note(EventKind::refused_symbol, "QR code: " + modules.error());
        return;
      }
      // Checked in dots, after encoding, because the number of modules depends on the data.
      if (modules->width * qr_.module > area_width()) {
        note(EventKind::refused_symbol, "QR code: wider than the paper");
        return;
      }
      print_modules(*modules, qr_.module, qr_.module);
      break;
    }
    case 82:
      note(EventKind::status_request, "QR code size");
      break;
    default:
      note(EventKind::ignored_command, "QR code fn " + std::to_string(fn));
      break;
  }
}

// Works as qr_function does, with its own settings, so the data of one kind of symbol do not
// disturb the other's.
void Printer::pdf417_function(int fn, Params args) {
  switch (fn) {
    case 65:
      if (param(args, 0) <= 30) pdf417_.columns = param(args, 0);
      break;
    case 66:
      break;  // rows: zint sizes the symbol from its columns
    case 67:
      if (param(args, 0) >= 1 && param(args, 0) <= 8) pdf417_.module_width = param(args, 0);
      break;
    case 68:
      if (param(args, 0) >= 1 && param(args, 0) <= 8) pdf417_.row_height = param(args, 0);
      break;
    case 69:
      // The level is taken when the first argument is 48, and '0' to '8' become 0 to 8.
      if (param(args, 0) == 48 && param(args, 1) >= 48 && param(args, 1) <= 56) {
        pdf417_.error_level = param(args, 1) - 48;
      }
      break;
    case 70:
      break;  // standard or truncated: drawn standard
    case 80:
      pdf417_.data = bytes_text(args, 1);
      break;
    case 81: {
      print_line_if_any();
      auto modules = encode_pdf417(pdf417_.data, pdf417_.columns, pdf417_.error_level);
      if (!modules) {
        note(EventKind::refused_symbol, "PDF417: " + modules.error());
        return;
      }
      if (modules->width * pdf417_.module_width > area_width()) {
        note(EventKind::refused_symbol, "PDF417: wider than the paper");
        return;
      }
      // A PDF417 row is row_height modules tall.
      print_modules(*modules, pdf417_.module_width, pdf417_.module_width * pdf417_.row_height);
      break;
    }
    case 82:
      note(EventKind::status_request, "PDF417 size");
      break;
    default:
      note(EventKind::ignored_command, "PDF417 fn " + std::to_string(fn));
      break;
  }
}

// ---------------------------------------------------------------- paper handling, status

void Printer::cut(Params p) {
  const int m = param(p, 0);
  print_line_if_any();
  const bool partial = m == 1 || m == 49 || m == 66 || m == 98 || m == 104;
  if (m >= 65) feed(param(p, 1));
  note(partial ? EventKind::partial_cut : EventKind::full_cut, "GS V " + std::to_string(m));
}

void Printer::partial_cut_one(Params) {
  print_line_if_any();
  note(EventKind::partial_cut, "ESC i");
}

void Printer::partial_cut_three(Params) {
  print_line_if_any();
  note(EventKind::partial_cut, "ESC m");
}

// Times come in units of 2 ms: 50 and 250 read as 100 ms on and 500 ms off. An odd first parameter
// means pin 5, an even one pin 2.
void Printer::drawer_pulse(Params p) {
  const int pin = (switch_value(param(p, 0)) & 1) ? 5 : 2;
  note(EventKind::drawer_pulse, "pin " + std::to_string(pin) + ", " +
                                    std::to_string(param(p, 1) * 2) + " ms on, " +
                                    std::to_string(param(p, 2) * 2) + " ms off");
}

void Printer::realtime_request(Params p) {
  // DLE DC4 fn ...: fn 1 is a drawer pulse of t × 100 ms.
  if (param(p, 0) == 1) {
    const int pin = (param(p, 1) & 1) ? 5 : 2;
    note(EventKind::drawer_pulse,
         "pin " + std::to_string(pin) + ", " + std::to_string(param(p, 2) * 100) + " ms (DLE DC4)");
  } else {
    note(EventKind::status_request, "DLE DC4 " + std::to_string(param(p, 0)));
  }
}

// Several commands share this handler; command_name_, set by the reader just before the call,
// tells them apart in the event.
void Printer::status_request(Params p) {
  note(EventKind::status_request, std::string(command_name_) + " " + std::to_string(param(p, 0)));
}

// Known commands that change nothing on this paper (kanji modes, panel keys, page mode,
// NV images) are skipped by their length without a word: they are not the ticket's story.
void Printer::ignored(Params) {}

// Leaves the printer emptied, as the picture, lines and events are moved out.
Rendering Printer::finish() && {
  if (!line_.items.empty() || line_.x != 0) print_line(0);
  // The paper that came out: to the last feed, and a row for a cut drawn at its foot.
  int rows = std::max(paper_y_, picture_.height());
  for (const Event& event : events_) {
    if (event.kind == EventKind::full_cut || event.kind == EventKind::partial_cut) {
      // A cut at row 500 after 500 rows of paper needs a row 500 to be drawn on, so the picture
      // gets 501.
      rows = std::max(rows, event.y + 1);
    }
  }
  picture_.resize_height(std::min(rows, MAX_PICTURE_ROWS));
  return Rendering{paper_, std::move(picture_), std::move(lines_), std::move(events_)};
}

}  // namespace receipt
