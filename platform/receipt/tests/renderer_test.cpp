// The renderer command by command: what each puts on paper, in the text and in the events.

#include "receipt/renderer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>

#include "receipt/png.h"
#include "symbols.h"
#include "test_support.h"

namespace receipt {
namespace {

using testing::ink_of;
using testing::render;

// These are strings of their own because a hex escape takes in every hex digit after it: "\x1bE"
// would not be ESC followed by E. They also let + join them to plain literals.
const std::string ESC = "\x1b";
const std::string GS = "\x1d";
const std::string DLE = "\x10";

// Appends value by value, so zeros are kept; a string made from a literal would end at the first
// one.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Font A's cell is 12 × 24 dots: five letters must end before dot 60 and their ink before row 24,
// while the paper still moves the full 30 rows.
TEST(Text, PrintsALineInFontAAndFeedsTheLineSpacing) {
  const Rendering r = render("HELLO\n");
  EXPECT_EQ(r.lines, std::vector<std::string>{"HELLO"});
  EXPECT_EQ(r.picture.width(), 576);
  EXPECT_EQ(r.picture.height(), 30);  // ESC 2's 1/6 inch
  const auto ink = ink_of(r.picture);
  EXPECT_GE(ink.left, 0);
  EXPECT_LT(ink.right, 5 * 12);
  EXPECT_LT(ink.bottom, 24);
}

TEST(Text, DoubleSizeIsTwiceTheCellEachWay) {
  const Rendering normal = render("KORVALIS\n");
  // GS ! holds the width in the high four bits and the height in the low four, each less one: 0x11
  // is twice both ways.
  const Rendering big = render(GS + "!" + bytes({0x11}) + "KORVALIS\n");
  const auto a = ink_of(normal.picture), b = ink_of(big.picture);
  EXPECT_NEAR(b.right - b.left + 1, 2 * (a.right - a.left + 1), 2);
  EXPECT_NEAR(b.bottom - b.top + 1, 2 * (a.bottom - a.top + 1), 2);
  EXPECT_EQ(big.picture.height(), 48);  // the line is taller than the spacing
}

TEST(Text, EscBangSetsFontBAndDoubleWidth) {
  const auto b = ink_of(render(ESC + "!" + bytes({0x01}) + "MMMM\n").picture);
  EXPECT_LT(b.right, 4 * 9);
  const auto wide = ink_of(render(ESC + "!" + bytes({0x20}) + "MMMM\n").picture);
  // Four normal cells would end at dot 48, so ink beyond 60 shows the widening; doubled, they must
  // still end before 96.
  EXPECT_GT(wide.right, 4 * 12 + 12);
  EXPECT_LT(wide.right, 4 * 24);
}

TEST(Text, SizesUpToEightTimes) {
  // 0x77 is 7 + 1 = 8 times each way, making a cell of 96 × 192 dots.
  const Rendering r = render(GS + "!" + bytes({0x77}) + "W\n");
  EXPECT_EQ(r.picture.height(), 8 * 24);
  EXPECT_GT(ink_of(r.picture).right, 7 * 12);
}

TEST(Text, BoldUnderlineReverseAddInk) {
  const auto plain = render("ABC\n").picture.black_dots();
  EXPECT_GT(render(ESC + "E" + bytes({1}) + "ABC\n").picture.black_dots(), plain);
  EXPECT_GT(render(ESC + "G" + bytes({1}) + "ABC\n").picture.black_dots(), plain);
  const Rendering underlined = render(ESC + "-" + bytes({2}) + "ABC\n");
  // A two-dot underline fills the last two rows of the 24-row cell, 22 and 23.
  EXPECT_TRUE(underlined.picture.dot(1, 23));
  EXPECT_TRUE(underlined.picture.dot(1, 22));
  const Rendering reversed = render(GS + "B" + bytes({1}) + "ABC\n");
  // Three reversed cells cover 3 × 12 × 24 = 864 dots, and more than half of them must be black.
  EXPECT_GT(reversed.picture.black_dots(), 3u * 12 * 24 / 2);
}

TEST(Text, UpsideDownTurnsTheLineOver) {
  const auto upright = ink_of(render("L.\n").picture);
  const auto turned = ink_of(render(ESC + "{" + bytes({1}) + "L.\n").picture);
  EXPECT_EQ(upright.right - upright.left, turned.right - turned.left);
  const Rendering r = render(ESC + "{" + bytes({1}) + "L\n");
  // The foot of the L is at the top once turned over.
  const auto ink = ink_of(r.picture);
  // The upright letter has only its stem in the top row; more than four dots there means the
  // horizontal bar has moved up.
  int top_row_dots = 0;
  for (int x = 0; x < 12; ++x) top_row_dots += r.picture.dot(x, ink.top);
  EXPECT_GT(top_row_dots, 4);
}

TEST(Text, RotationTurnsCharactersAQuarter) {
  const auto upright = ink_of(render("I\n").picture);
  const auto turned = ink_of(render(ESC + "V" + bytes({1}) + "I\n").picture);
  EXPECT_GT(turned.right - turned.left, upright.right - upright.left);
}

TEST(Text, RightSpacingWidensEachCharacter) {
  const auto ink = ink_of(render(ESC + " " + bytes({12}) + "II\n").picture);
  EXPECT_GT(ink.right - ink.left, 24);
}

TEST(Layout, JustificationCentresAndRightAligns) {
  const auto centre = ink_of(render(ESC + "a" + bytes({1}) + "MM\n").picture);
  // 288 is the middle of the 576-dot paper.
  EXPECT_NEAR((centre.left + centre.right) / 2, 288, 3);
  // The setting is also accepted as the character '2', not just the number 2.
  const auto right = ink_of(render(ESC + "a" + bytes({'2'}) + "MM\n").picture);
  EXPECT_GE(right.right, 576 - 3);
}

TEST(Layout, TabsAndPositions) {
  // Without ESC D the first tab stop is at column 8, dot 96. ESC D with 3 moves it to dot 36, and
  // its list of stops ends at the zero.
  EXPECT_GE(ink_of(render("\tX\n").picture).left, 8 * 12);
  EXPECT_GE(ink_of(render(ESC + "D" + bytes({3, 0}) + "\tX\n").picture).left, 3 * 12);
  EXPECT_LT(ink_of(render(ESC + "D" + bytes({3, 0}) + "\tX\n").picture).left, 5 * 12);
  // Positions come low byte first: 0x2c + 256 × 0x01 = 300.
  EXPECT_GE(ink_of(render(ESC + "$" + bytes({0x2c, 0x01}) + "X\n").picture).left, 300);
  // The move is relative to the end of the A: 12 + 100 = 112.
  EXPECT_GE(ink_of(render("A" + ESC + "\\" + bytes({100, 0}) + "X\n").picture).right, 112);
  const Rendering tabbed = render("Total\t12,50\n");
  // In the text a tab becomes spaces up to its stop: five letters, then three spaces to column 8.
  EXPECT_EQ(tabbed.lines[0], "Total   12,50");
}

TEST(Layout, MarginAndPrintingWidth) {
  EXPECT_GE(ink_of(render(GS + "L" + bytes({100, 0}) + "X\n").picture).left, 100);
  // 10 characters fit a 120-dot printing width; the 11th wraps onto a second line.
  const Rendering r = render(GS + "W" + bytes({120, 0}) + "ABCDEFGHIJK\n");
  EXPECT_EQ(r.lines, (std::vector<std::string>{"ABCDEFGHIJ", "K"}));
}

// The 58 mm paper takes 32 characters of font A, so 40 split into 32 and 8.
TEST(Layout, LinesWrapAtThePaperWidth) {
  const Rendering r = render(std::string(40, 'x') + "\n", PAPER_58MM);
  EXPECT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].size(), 32u);
}

// ESC 3 sets the line height in dots, ESC d feeds whole lines (3 × 30 = 90) and ESC J feeds dots.
// ESC 2 brings the 30-row spacing back after ESC 3.
TEST(Layout, FeedsAndSpacing) {
  EXPECT_EQ(render(ESC + "3" + bytes({50}) + "A\n").picture.height(), 50);
  EXPECT_EQ(render(ESC + "d" + bytes({3})).picture.height(), 90);
  EXPECT_EQ(render(ESC + "J" + bytes({40})).picture.height(), 40);
  EXPECT_EQ(render(ESC + "3" + bytes({50}) + ESC + "2" + "A\n").picture.height(), 30);
}

// The first line keeps its 48 rows; only the second, printed after ESC @, is back to 30.
TEST(Layout, InitialiseResetsTheSettingsNotThePaper) {
  const Rendering r = render(GS + "!" + bytes({0x11}) + "A\n" + ESC + "@" + "A\n");
  EXPECT_EQ(r.picture.height(), 48 + 30);
}

TEST(CharacterTables, FrenchInEachTable) {
  // é è ê à ç ô in CP850, € at 0xD5 in CP858, œ and € in WPC1252.
  EXPECT_EQ(
      render(ESC + "t" + bytes({2}) + bytes({0x82, 0x8a, 0x88, 0x85, 0x87, 0x93}) + "\n").lines[0],
      "éèêàçô");
  EXPECT_EQ(render(ESC + "t" + bytes({19}) + bytes({0xd5}) + "\n").lines[0], "€");
  EXPECT_EQ(render(ESC + "t" + bytes({16}) + bytes({0x80, 0x9c, 0xe9}) + "\n").lines[0], "€œé");
  EXPECT_EQ(render(bytes({0x82}) + "\n").lines[0], "é");  // CP437 by default
  // From here on each byte means something else in the default CP437 (0x9B is ¢ there), so a table
  // that failed to switch would show.
  EXPECT_EQ(render(ESC + "t" + bytes({17}) + bytes({0x8f, 0xe0}) + "\n").lines[0], "Пр");
  EXPECT_EQ(render(ESC + "t" + bytes({18}) + bytes({0xa9}) + "\n").lines[0], "ę");
  EXPECT_EQ(render(ESC + "t" + bytes({3}) + bytes({0x84}) + "\n").lines[0], "ã");
  EXPECT_EQ(render(ESC + "t" + bytes({4}) + bytes({0x86}) + "\n").lines[0], "¶");
  EXPECT_EQ(render(ESC + "t" + bytes({5}) + bytes({0x9b}) + "\n").lines[0], "ø");
  EXPECT_EQ(render(ESC + "t" + bytes({13}) + bytes({0xd5}) + "\n").lines[0], "€");
}

// The text can hold the right character while the paper stays blank, so this checks the dots drawn
// rather than the lines.
TEST(CharacterTables, EveryFrenchCharacterHasInk) {
  for (int byte : {0x80, 0x9c, 0xe9, 0xe8, 0xea, 0xe0, 0xe7, 0xf4}) {
    const Rendering r = render(ESC + "t" + bytes({16}) + bytes({byte}) + "\n");
    EXPECT_GT(r.picture.black_dots(), 10u) << byte;
  }
}

// ESC R swaps a few ASCII characters for national ones, so the same byte prints differently in
// each set.
TEST(CharacterTables, InternationalSets) {
  EXPECT_EQ(render(ESC + "R" + bytes({1}) + "@{\n").lines[0], "àé");
  EXPECT_EQ(render(ESC + "R" + bytes({2}) + "[~\n").lines[0], "Äß");
  EXPECT_EQ(render(ESC + "R" + bytes({3}) + "#\n").lines[0], "£");
}

TEST(Images, RasterIsDrawnDotForDot) {
  // 2 bytes × 2 rows: a 16-dot bar over its half.
  const Rendering r = render(GS + "v0" + bytes({0, 2, 0, 2, 0, 0xff, 0xff, 0xff, 0x00}));
  EXPECT_EQ(r.picture.height(), 2);
  // 16 dots in the first row and 8 in the second.
  EXPECT_EQ(r.picture.black_dots(), 24u);
  EXPECT_TRUE(r.picture.dot(15, 0));
  EXPECT_FALSE(r.picture.dot(8, 1));
  const Rendering centred =
      render(ESC + "a" + bytes({1}) + GS + "v0" + bytes({3, 1, 0, 1, 0, 0x80}));
  // One byte is 8 dots, doubled to 16, so the centred image starts 8 dots left of the middle, and
  // 0x80 is its leftmost dot.
  EXPECT_TRUE(centred.picture.dot(288 - 8, 0));
  EXPECT_EQ(centred.picture.height(), 2);  // quadruple: twice as wide, twice as tall
}

TEST(Images, BitImageColumnsAreVertical) {
  // ESC * 33: 24-dot double density, 2 columns, the first all black.
  const Rendering r = render(ESC + "*" + bytes({33, 2, 0, 0xff, 0xff, 0xff, 0, 0, 0x01}) + "\n");
  EXPECT_TRUE(r.picture.dot(0, 0));
  EXPECT_TRUE(r.picture.dot(0, 23));
  EXPECT_FALSE(r.picture.dot(1, 0));
  EXPECT_TRUE(r.picture.dot(1, 23));
  // ESC * 0: 8-dot single density, each dot 2 wide and 3 tall.
  const Rendering low = render(ESC + "*" + bytes({0, 1, 0, 0x80}) + "\n");
  // One dot set, drawn as 2 × 3 = 6.
  EXPECT_EQ(low.picture.black_dots(), 6u);
}

TEST(Images, StoredGraphicsPrintOnRequest) {
  // GS ( L fn 112: 16 × 2 dots, then fn 50.
  const std::string store = GS + "(L" + bytes({14, 0, 48, 112, 48, 1, 1, 49, 16, 0, 2, 0}) +
                            bytes({0xff, 0xff, 0x00, 0x01});
  const std::string print = GS + "(L" + bytes({2, 0, 48, 50});
  EXPECT_EQ(render(store).picture.black_dots(), 0u);
  const Rendering r = render(store + print);
  EXPECT_EQ(r.picture.black_dots(), 17u);
  EXPECT_TRUE(r.picture.dot(15, 1));
  // GS 8 L: the same with a 4-byte count.
  const std::string long_store = GS + "8L" +
                                 bytes({14, 0, 0, 0, 48, 112, 48, 1, 1, 49, 16, 0, 2, 0}) +
                                 bytes({0xff, 0xff, 0x00, 0x01});
  EXPECT_EQ(render(long_store + GS + "8L" + bytes({2, 0, 0, 0, 48, 50})).picture.black_dots(), 17u);
}

// Each sample goes through function B, which gives the data's length instead of ending it with
// NUL. The UPC and EAN samples leave out the check digit, which zint adds. With no text asked for,
// the paper moves by exactly the bar height of 50.
TEST(Symbols, EveryBarcodeSymbologyPrints) {
  const std::pair<int, std::string> samples[] = {
      {65, "01234567890"}, {66, "0123456"}, {67, "400638133393"}, {68, "1234567"},  {69, "ABC-123"},
      {70, "12345678"},    {71, "A12345B"}, {72, "ABC123"},       {73, "{BABC123"},
  };
  for (const auto& [m, data] : samples) {
    const std::string command = GS + "h" + bytes({50}) + GS + "w" + bytes({2}) + GS + "k" +
                                bytes({m, static_cast<int>(data.size())}) + data;
    const Rendering r = render(command);
    EXPECT_TRUE(r.events.empty()) << m << ": " << (r.events.empty() ? "" : r.events[0].detail);
    EXPECT_EQ(r.picture.height(), 50) << m;
    EXPECT_GT(r.picture.black_dots(), 1000u) << m;
  }
  // Function A: the data end at NUL.
  EXPECT_EQ(render(GS + "k" + bytes({2}) + "400638133393" + bytes({0})).picture.height(), 162);
}

TEST(Symbols, HumanReadableTextBelowAndAbove) {
  const std::string code = GS + "h" + bytes({40}) + GS + "k" + bytes({67, 12}) + "400638133393";
  const Rendering below = render(GS + "H" + bytes({2}) + code);
  EXPECT_EQ(below.picture.height(), 40 + 24);
  // The last digit is the computed check digit: the weighted sum of the twelve is 20 + 3 × 23 =
  // 89, and 1 brings it to 90.
  EXPECT_EQ(below.lines, std::vector<std::string>{"4006381333931"});
  // GS H 3 prints the text both above and below, and font B's lines are 17 rows tall.
  EXPECT_EQ(render(GS + "H" + bytes({3}) + GS + "f" + bytes({1}) + code).picture.height(),
            40 + 2 * 17);
}

TEST(Symbols, ModuleWidthScalesTheBars) {
  const std::string code = GS + "k" + bytes({67, 12}) + "400638133393";
  const auto narrow = ink_of(render(GS + "w" + bytes({2}) + code).picture);
  const auto wide = ink_of(render(GS + "w" + bytes({4}) + code).picture);
  // An EAN-13 is 95 modules wide, so about 190 dots become 380.
  EXPECT_NEAR(wide.right - wide.left, 2 * (narrow.right - narrow.left), 4);
}

// Covers a change of set midway, a lone digit padded to two, a dropped FNC1 and a doubled brace.
// The second sample's bytes are numbers, not digit characters.
TEST(Symbols, Code128CodeSets) {
  EXPECT_EQ(code128_content("{BKORV"), "KORV");
  EXPECT_EQ(code128_content(std::string("{C") + bytes({12, 34, 5})), "123405");
  EXPECT_EQ(code128_content(std::string("{BNo{C") + bytes({42})), "No42");
  EXPECT_EQ(code128_content("{A{1AB{{"), "AB{");
}

TEST(Symbols, RefusedDataIsNotedNotPrinted) {
  // EAN-13 takes digits only, so zint refuses the letters; the refusal must leave one event and no
  // ink.
  const Rendering r = render(GS + "k" + bytes({67, 3}) + "abc");
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].kind, EventKind::refused_symbol);
  EXPECT_EQ(r.picture.black_dots(), 0u);
}

// Builds the whole GS ( k sequence: model, module size, error correction, store, print. Storing
// has to come before printing. The stored length counts the three bytes 49, 80, 48 ahead of the
// data and is sent low byte first: 300 bytes of data give 303, sent as 47 and 1.
std::string qr(const std::string& data, int module) {
  const int length = static_cast<int>(data.size()) + 3;
  return GS + "(k" + bytes({4, 0, 49, 65, 50, 0}) + GS + "(k" + bytes({3, 0, 49, 67, module}) + GS +
         "(k" + bytes({3, 0, 49, 69, 49}) + GS + "(k" +
         bytes({length & 0xff, length >> 8, 49, 80, 48}) + data + GS + "(k" +
         bytes({3, 0, 49, 81, 48});
}

TEST(Symbols, QrCodeIsSquareAtItsModuleSize) {
  const Rendering r = render(qr("https://lumivarden.fr", 4));
  const auto ink = ink_of(r.picture);
  // Finder patterns fill three corners of a QR code, so the box around the ink is the whole symbol
  // and its side must be a multiple of the module size.
  EXPECT_EQ(ink.right - ink.left, ink.bottom - ink.top);
  EXPECT_EQ((ink.right - ink.left + 1) % 4, 0);
  EXPECT_EQ(r.picture.height(), ink.bottom + 1);
}

TEST(Symbols, Pdf417Prints) {
  const std::string data = "KORVALIS 2027";
  // 13 characters and 3 parameter bytes make 16. The high byte is fixed at 0 below, so the data
  // must stay short enough for the length to fit one byte.
  const int length = static_cast<int>(data.size()) + 3;
  const Rendering r =
      render(GS + "(k" + bytes({3, 0, 48, 67, 2}) + GS + "(k" + bytes({length, 0, 48, 80, 48}) +
             data + GS + "(k" + bytes({3, 0, 48, 81, 48}));
  EXPECT_TRUE(r.events.empty());
  EXPECT_GT(r.picture.black_dots(), 500u);
}

// Each command's parameters must be consumed exactly: a byte too few or too many would shift the
// commands after it and change the list of kinds or the text. DLE EOT 7 is the case with an extra
// byte.
TEST(Events, CutsDrawerAndStatusRequests) {
  const Rendering r =
      render("A\n" + GS + "V" + bytes({0}) + GS + "V" + bytes({66, 10}) + ESC + "i" + ESC + "m" +
             ESC + "p" + bytes({0, 50, 250}) + DLE + bytes({4, 1}) + DLE + bytes({5, 2}) + GS +
             "r" + bytes({1}) + DLE + bytes({4, 7, 1}) + DLE + bytes({0x14, 1, 1, 3}));
  std::vector<EventKind> kinds;
  for (const Event& e : r.events) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::full_cut, EventKind::partial_cut,
                                           EventKind::partial_cut, EventKind::partial_cut,
                                           EventKind::drawer_pulse, EventKind::status_request,
                                           EventKind::status_request, EventKind::status_request,
                                           EventKind::status_request, EventKind::drawer_pulse}));
  EXPECT_EQ(r.events[0].y, 30);
  EXPECT_EQ(r.events[1].y, 40);  // fed 10 dots first
  // The pulse times count in units of 2 ms: 50 gives 100 ms and 250 gives 500 ms.
  EXPECT_EQ(r.events[4].detail, "pin 2, 100 ms on, 500 ms off");
  EXPECT_EQ(r.lines, std::vector<std::string>{"A"});
}

TEST(Events, UnknownAndTruncatedCommandsAreNoted) {
  const Rendering unknown = render(ESC + bytes({0x01}) + "A\n");
  ASSERT_EQ(unknown.events.size(), 1u);
  EXPECT_EQ(unknown.events[0].kind, EventKind::unknown_command);
  EXPECT_EQ(unknown.events[0].detail, "1B 01");
  // Reading resumes right after the unknown pair, so the A still prints.
  EXPECT_EQ(unknown.lines, std::vector<std::string>{"A"});
  // The header announces 10 bytes × 10 rows, but only two bytes follow. The offset of 2 is where
  // the command starts, after "A\n".
  const Rendering truncated = render("A\n" + GS + "v0" + bytes({0, 10, 0, 10, 0, 1, 2}));
  ASSERT_EQ(truncated.events.size(), 1u);
  EXPECT_EQ(truncated.events[0].kind, EventKind::truncated_command);
  EXPECT_EQ(truncated.events[0].detail, "GS v 0");
  EXPECT_EQ(truncated.events[0].offset, 2);
}

TEST(Events, KnownCommandsWithoutPaperEffectAreSkippedByLength) {
  // FS ( A with 2 bytes, ESC c 5, GS ( E with 3 bytes: nothing printed, nothing noted, the
  // text after them intact.
  const Rendering r = render("\x1c(A" + bytes({2, 0, 48, 0}) + ESC + "c5" + bytes({0}) + GS + "(E" +
                             bytes({3, 0, 1, 2, 3}) + "OK\n");
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(r.lines, std::vector<std::string>{"OK"});
}

TEST(Limits, TheLargestTicketTheBridgeTakes) {
  // 2 MiB of raster at 80 mm: 29 127 rows of 72 bytes.
  const int rows = (2 * 1024 * 1024 - 8) / 72;
  std::string ticket = GS + "v0" + bytes({0, 72, 0, rows & 0xff, rows >> 8});
  ticket.append(static_cast<std::size_t>(rows) * 72, '\x55');
  const Rendering r = render(ticket);
  EXPECT_EQ(r.picture.height(), rows);
  // 0x55 sets four bits of eight, so 72 bytes give 288 black dots a row.
  EXPECT_EQ(r.picture.black_dots(), static_cast<std::size_t>(rows) * 288);
}

TEST(Limits, EndlessFeedsStopAtThePapersLength) {
  std::string ticket;
  // Each round asks for 255 × 30 rows of feed and a line of 30, 7680 in all, over 230 million rows
  // after 30000 rounds. The limit must be noted once, not once a round.
  for (int i = 0; i < 30000; ++i) ticket += ESC + "d" + bytes({255}) + "A\n";
  const Rendering r = render(ticket);
  EXPECT_EQ(r.picture.height(), MAX_PICTURE_ROWS);
  const auto limits = std::count_if(r.events.begin(), r.events.end(), [](const Event& e) {
    return e.kind == EventKind::paper_limit;
  });
  EXPECT_EQ(limits, 1);
}

TEST(Limits, EventsAreCountedNotHoarded) {
  std::string ticket;
  for (int i = 0; i < 10000; ++i) ticket += ESC + bytes({0x01});
  const Rendering r = render(ticket);
  // 4096 events are kept, and one last event stands for the rest.
  EXPECT_EQ(r.events.size(), 4097u);
  EXPECT_NE(r.events.back().detail.find("not listed"), std::string::npos);
}

TEST(Png, RoundTripIsDotForDot) {
  const Rendering r = render(GS + "!" + bytes({0x11}) + "KORVALIS\n");
  auto png = encode_png(r.picture);
  ASSERT_TRUE(png);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size()));
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
  ASSERT_EQ(static_cast<int>(image.width), r.picture.width());
  ASSERT_EQ(static_cast<int>(image.height), r.picture.height());
  for (int y = 0; y < r.picture.height(); ++y) {
    for (int x = 0; x < r.picture.width(); ++x) {
      // Grey output is one byte a pixel, so width is also the row length. Ink must be exactly 0.
      ASSERT_EQ(grey[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)] == 0,
                r.picture.dot(x, y))
          << x << "," << y;
    }
  }
}

TEST(Cuts, AreDrawnOnACopyOfThePicture) {
  const Rendering r = render("A\n" + GS + "V" + bytes({0}));
  const Bitmap drawn = picture_with_cuts(r);
  // A full cut across 576 dots has 48 dashes of 6, 288 black dots, so well over 200 must be added
  // to the copy.
  EXPECT_GT(drawn.black_dots(), r.picture.black_dots() + 200);
  EXPECT_TRUE(drawn.dot(0, 30));
  EXPECT_EQ(r.picture.height(), 31);
}

}  // namespace
}  // namespace receipt
