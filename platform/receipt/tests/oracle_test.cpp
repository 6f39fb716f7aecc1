// The renderer proven by tools that are not ours. Tickets are made by the encoders hosted
// shop applications use (encoders/make_tickets.js: receipt-printer-encoder, receiptline);
// their pictures must read back, with Debian's readers, to exactly what was encoded:
//   - every barcode and QR code, with zbarimg (zbar) and with ZXingReader (zxing-cpp);
//   - the French text, with tesseract's French model, each line ≥ 95 % right;
//   - receiptline's own SVG of the same document (rasterised by rsvg-convert) puts each
//     line and each symbol where our picture does.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "receipt/png.h"
#include "receipt/renderer.h"
#include "test_support.h"

namespace receipt {
namespace {

namespace fs = std::filesystem;
using testing::Band;
using testing::bands_of;

// White around the printable width, as the paper has: readers want a quiet zone.
constexpr int MARGIN = 24;
// Blank rows between two lines or symbols (a barcode's text is 4 rows under its bars).
constexpr int SEPARATION = 3;
// A band this tall is a symbol or a picture; text lines, even double height, are less.
constexpr int SYMBOL_HEIGHT = 52;

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return {};
  std::string output;
  std::array<char, 4096> buffer;
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
    output.append(buffer.data(), got);
  }
  return output;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Bitmap with_margin(const Bitmap& picture, int margin) {
  Bitmap framed(picture.width() + 2 * margin, picture.height() + 2 * margin);
  framed.draw(picture, margin, margin);
  return framed;
}

Bitmap enlarged(const Bitmap& picture, int factor) {
  Bitmap big(picture.width() * factor, picture.height() * factor);
  for (int y = 0; y < big.height(); ++y) {
    for (int x = 0; x < big.width(); ++x) {
      if (picture.dot(x / factor, y / factor)) big.set(x, y);
    }
  }
  return big;
}

Bitmap rows_of(const Bitmap& picture, int top, int bottom) {
  Bitmap part(picture.width(), bottom - top + 1);
  for (int y = top; y <= bottom; ++y) {
    std::copy_n(picture.row(y), picture.stride(), part.row(y - top));
  }
  return part;
}

// A PNG read back as dots: darker than mid-grey is ink.
Bitmap read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return {};
  Bitmap picture(static_cast<int>(image.width), static_cast<int>(image.height));
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (grey[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)] < 128)
        picture.set(x, y);
    }
  }
  return picture;
}

std::size_t edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// UTF-8 to code points, with runs of spaces as one: OCR does not count a layout's spaces.
std::u32string normalised(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    if (c == U' ' && (out.empty() || out.back() == U' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

// The share of the expected line's characters the best-matching OCR line has right.
double best_match(const std::string& expected, const std::vector<std::string>& read) {
  const std::u32string want = normalised(expected);
  double best = 0;
  for (const std::string& line : read) {
    const std::u32string got = normalised(line);
    const double errors = static_cast<double>(edit_distance(want, got));
    best = std::max(best, 1.0 - errors / static_cast<double>(want.size()));
  }
  return best;
}

class Oracles : public ::testing::TestWithParam<std::string> {
 public:
  static void SetUpTestSuite() {
    const char* source = std::getenv("KORVALIS_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    folder_ = fs::temp_directory_path() / ("korvalis-receipt-oracles-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    const fs::path encoders = fs::path(source) / "platform/receipt/tests/encoders";
    ASSERT_TRUE(fs::exists(encoders / "node_modules"))
        << "the encoders are not installed: scripts/install-deps installs them";
    const std::string made = run("node '" + (encoders / "make_tickets.js").string() + "' '" +
                                 folder_.string() + "' 2>&1");
    ASSERT_TRUE(fs::exists(folder_ / "receiptline-80.bin")) << made;
  }
  static void TearDownTestSuite() {
    if (!std::getenv("KORVALIS_KEEP_ORACLE_FILES")) fs::remove_all(folder_);
  }

 protected:
  void SetUp() override {
    std::ifstream json_file(folder_ / (GetParam() + ".json"));
    expected_ = nlohmann::json::parse(json_file);
    std::ifstream bin(folder_ / (GetParam() + ".bin"), std::ios::binary);
    const std::vector<std::uint8_t> ticket{std::istreambuf_iterator<char>(bin), {}};
    const Paper paper = expected_["paper"] == 58 ? PAPER_58MM : PAPER_80MM;
    rendering_ = testing::renderer().render(ticket, paper);
    picture_ = with_margin(rendering_.picture, MARGIN);
    png_ = folder_ / (GetParam() + ".png");
    ASSERT_TRUE(write_png(picture_, png_));
  }

  std::set<std::string> expected_symbols() const {
    std::set<std::string> symbols;
    for (const auto& symbol : expected_["symbols"]) {
      symbols.insert(symbol["type"].get<std::string>() + ":" +
                     symbol["payload"].get<std::string>());
    }
    return symbols;
  }

  static fs::path folder_;
  nlohmann::json expected_;
  Rendering rendering_;
  Bitmap picture_;
  fs::path png_;
};
fs::path Oracles::folder_;

TEST_P(Oracles, ZbarReadsEverySymbolToItsPayload) {
  std::set<std::string> read;
  for (const std::string& line : lines_of(run("zbarimg -q '" + png_.string() + "' 2>/dev/null"))) {
    read.insert(line);
  }
  EXPECT_EQ(read, expected_symbols());
}

TEST_P(Oracles, ZxingReadsEverySymbolToItsPayload) {
  // One symbol at a time: ZXingReader 1.4 asserts when it finds several linear codes in
  // one picture.
  const std::map<std::string, std::string> names = {
      {"EAN-13", "EAN-13"}, {"Code128", "CODE-128"}, {"Code39", "CODE-39"}, {"QRCode", "QR-Code"}};
  std::set<std::string> read;
  int index = 0;
  for (const Band& band : bands_of(picture_, SEPARATION)) {
    if (band.bottom - band.top < SYMBOL_HEIGHT) continue;  // a line of text
    const fs::path part = folder_ / (GetParam() + "-symbol" + std::to_string(index++) + ".png");
    ASSERT_TRUE(write_png(with_margin(rows_of(picture_, band.top, band.bottom), MARGIN), part));
    std::string text, format;
    for (const std::string& line : lines_of(run("ZXingReader '" + part.string() + "' 2>&1"))) {
      if (line.starts_with("Text:")) {
        text = line.substr(line.find('"') + 1);
        text = text.substr(0, text.rfind('"'));
      } else if (line.starts_with("Format:")) {
        format = line.substr(line.find_first_not_of(' ', 7));
      }
    }
    if (!text.empty() && names.contains(format)) read.insert(names.at(format) + ":" + text);
  }
  EXPECT_EQ(read, expected_symbols());
}

TEST_P(Oracles, TesseractReadsTheFrenchText) {
  // Line by line (tesseract's single-line mode), each enlarged to about 48 rows: a 203-dpi
  // line of 24 rows is small for its model, and a double-height title among small lines
  // is taken for a picture in a page-wide reading.
  std::vector<std::string> read;
  int index = 0;
  for (const Band& band : bands_of(picture_, SEPARATION)) {
    const int height = band.bottom - band.top + 1;
    if (height >= SYMBOL_HEIGHT) continue;
    const fs::path line = folder_ / (GetParam() + "-line" + std::to_string(index++) + ".png");
    const Bitmap part = rows_of(picture_, band.top, band.bottom);
    ASSERT_TRUE(write_png(with_margin(enlarged(part, height <= 26 ? 2 : 1), MARGIN), line));
    for (std::string text :
         lines_of(run("tesseract '" + line.string() + "' - -l fra --psm 7 2>/dev/null"))) {
      if (!text.empty()) read.push_back(text);
    }
  }
  for (const auto& line : expected_["lines"]) {
    const std::string want = line.get<std::string>();
    EXPECT_GE(best_match(want, read), 0.95) << "« " << want << " » not read back; tesseract read:\n"
                                            << [&] {
                                                 std::string all;
                                                 for (const auto& l : read) all += l + "\n";
                                                 return all;
                                               }();
  }
}

TEST_P(Oracles, OurTextIsTheTicketsText) {
  for (const auto& line : expected_["lines"]) {
    const std::u32string want = normalised(line.get<std::string>());
    const bool found =
        std::any_of(rendering_.lines.begin(), rendering_.lines.end(),
                    [&](const std::string& ours) { return normalised(ours) == want; });
    EXPECT_TRUE(found) << line;
  }
}

// receiptline draws its own tickets (NAME.svg) too.
class ReceiptlineDrawing : public Oracles {};

TEST_P(ReceiptlineDrawing, AgreesOnWhereEachLineAndSymbolStands) {
  const fs::path svg = folder_ / (GetParam() + ".svg");
  ASSERT_TRUE(fs::exists(svg));
  const fs::path drawn = folder_ / (GetParam() + "-svg.png");
  run("rsvg-convert -b white '" + svg.string() + "' -o '" + drawn.string() + "' 2>&1");
  const Bitmap theirs = read_png(drawn);
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(theirs.width(), rendering_.picture.width());
  const auto ours_bands = bands_of(rendering_.picture, SEPARATION);
  const auto their_bands = bands_of(theirs, SEPARATION);
  std::string listing = "ours, then receiptline's (rows x columns):\n";
  auto show = [](const Band& b) {
    return std::to_string(b.top) + "-" + std::to_string(b.bottom) + " x " + std::to_string(b.left) +
           "-" + std::to_string(b.right);
  };
  for (const Band& b : ours_bands) listing += show(b) + "\n";
  listing += "--\n";
  for (const Band& b : their_bands) listing += show(b) + "\n";
  ASSERT_GE(ours_bands.size(), 10u) << listing;
  for (std::size_t i = 0; i < ours_bands.size(); ++i) {
    const Band& ours = ours_bands[i];
    // A barcode's text, right under its bars: receiptline's drawing sets it 8 dots lower
    // than its ESC/POS prints it, partly under the next symbol, so it need only touch ours.
    const bool barcode_text =
        i > 0 && ours_bands[i - 1].bottom - ours_bands[i - 1].top + 1 >= SYMBOL_HEIGHT &&
        ours.top - ours_bands[i - 1].bottom <= 6;
    // Their band that shares the most rows with ours. Their drawing sets a barcode's text
    // over the top of the next symbol, so one band of theirs may hold both.
    const Band* match = nullptr;
    int shared = 0;
    for (const Band& their : their_bands) {
      const int overlap = std::min(ours.bottom, their.bottom) - std::max(ours.top, their.top) + 1;
      if (overlap > shared) {
        shared = overlap;
        match = &their;
      }
    }
    ASSERT_NE(match, nullptr) << show(ours) << " has no counterpart\n" << listing;
    const int height = ours.bottom - ours.top + 1;
    // The same line: a third of its height at least in common (the fonts' baselines differ
    // by a few dots), its ends within one character.
    EXPECT_GE(barcode_text ? height : 3 * shared, height)
        << show(ours) << " against " << show(*match) << "\n"
        << listing;
    // Their ink in the rows both share: a band of theirs that holds a barcode's text and
    // the next symbol is only its text there.
    const auto their_ink = testing::ink_of(theirs, std::max(ours.top, match->top),
                                           std::min(ours.bottom, match->bottom) + 1);
    const int across = height >= SYMBOL_HEIGHT ? 2 : 12;  // symbols: the same dots
    EXPECT_NEAR(ours.left, their_ink.left, across) << show(ours) << "\n" << listing;
    EXPECT_NEAR(ours.right, their_ink.right, across) << show(ours) << "\n" << listing;
    if (height >= SYMBOL_HEIGHT) {
      EXPECT_NEAR(ours.bottom, match->bottom, 8) << show(ours) << "\n" << listing;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Receiptline, ReceiptlineDrawing, ::testing::Values("receiptline-80"),
                         [](const auto&) { return std::string("receiptline_80"); });
INSTANTIATE_TEST_SUITE_P(Encoders, Oracles,
                         ::testing::Values("encoder-80", "encoder-58", "receiptline-80"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace receipt
