// The receipt renderer's figures: a typical receipt (about 3 KB: text, one barcode, one QR
// code) to the picture (goal ≤ 5 ms) and to PNG (≤ 10 ms), the largest ticket the bridge
// takes (a 2 MiB raster) to the picture (≤ 200 ms), and the peak of memory allocated while
// rendering against the picture's own size (≤ 3×).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "receipt/png.h"
#include "receipt/renderer.h"

// Allocation accounting for the peak-memory figure: the replaced global operator new is the
// one way to see every allocation the renderer makes (its own, the standard library's).
// This binary's own state; nothing else links it.
namespace {
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_allocation(std::size_t size) {
  // The size is kept in front of the block, so that delete knows what it frees.
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (!block) throw std::bad_alloc();
  *block = size;
  const std::size_t now = live_bytes.fetch_add(size) + size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void counted_release(void* pointer) {
  if (!pointer) return;
  auto* block =
      reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
  live_bytes.fetch_sub(*block);
  std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* pointer) noexcept { counted_release(pointer); }
void operator delete[](void* pointer) noexcept { counted_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_release(pointer); }

namespace {

std::string byte(int value) { return std::string(1, static_cast<char>(value)); }

// What a till's sale prints: a header at double size, 30 article lines with prices, a
// total, an EAN-13, a QR code, a cut.
std::string typical_receipt() {
  const std::string ESC = "\x1b", GS = "\x1d";
  std::string t = ESC + "@" + ESC + "t" + byte(19) + ESC + "a" + byte(1) + GS + "!" + byte(0x11) +
                  "KORVALIS\n" + GS + "!" + byte(0) + "Boulangerie Lumivarden\n" + ESC + "a" +
                  byte(0);
  for (int i = 0; i < 30; ++i) {
    t += "Cr" + byte(0x8a) + "me br" + byte(0x96) + "l" + byte(0x82) + "e n" + std::to_string(i) +
         "                       4,50 " + byte(0xd5) + "\n";
  }
  t += ESC + "E" + byte(1) + "Total                                  135,00 " + byte(0xd5) + "\n" +
       ESC + "E" + byte(0);
  t += ESC + "a" + byte(1) + GS + "h" + byte(80) + GS + "H" + byte(2) + GS + "k" + byte(67) +
       byte(12) + "400638133393\n";
  const std::string qr = "https://lumivarden.fr/t/2027-042";
  const int length = static_cast<int>(qr.size()) + 3;
  t += GS + "(k" + byte(3) + byte(0) + "1C" + byte(6) + GS + "(k" + byte(length) + byte(0) + "1P0" +
       qr + GS + "(k" + byte(3) + byte(0) + "1Q0" + "\n";
  t += GS + "V" + byte(66) + byte(40);
  return t;
}

// 2 MiB: a raster of 72 bytes a row (80 mm), the whole ticket as a picture.
std::string raster_ticket() {
  const int rows = (2 * 1024 * 1024 - 8) / 72;
  std::string t = "\x1dv0" + byte(0) + byte(72) + byte(0) + byte(rows & 0xff) + byte(rows >> 8);
  for (int i = 0; i < rows * 72; ++i) t += static_cast<char>((i * 37) & 0xff);
  return t;
}

std::span<const std::uint8_t> bytes_of(const std::string& ticket) {
  return {reinterpret_cast<const std::uint8_t*>(ticket.data()), ticket.size()};
}

receipt::Renderer& renderer() {
  static receipt::Renderer made = [] {
    auto created = receipt::Renderer::create();
    if (!created) std::abort();
    return std::move(created).value();
  }();
  return made;
}

// Peak allocation over one rendering, against the picture's bytes.
void report_memory(benchmark::State& state, const std::string& ticket) {
  const std::size_t before = live_bytes.load();
  peak_bytes.store(before);
  const auto rendering = renderer().render(bytes_of(ticket), receipt::PAPER_80MM);
  const double picture =
      static_cast<double>(rendering.picture.stride()) * rendering.picture.height();
  state.counters["picture_KB"] = picture / 1024;
  state.counters["peak_over_picture"] = static_cast<double>(peak_bytes.load() - before) / picture;
}

void TypicalReceiptToPicture(benchmark::State& state) {
  const std::string ticket = typical_receipt();
  renderer().render(bytes_of(ticket), receipt::PAPER_80MM);  // glyphs drawn once, as a till's
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer().render(bytes_of(ticket), receipt::PAPER_80MM));
  }
  state.counters["ticket_KB"] = static_cast<double>(ticket.size()) / 1024;
  report_memory(state, ticket);
}
BENCHMARK(TypicalReceiptToPicture)->Unit(benchmark::kMillisecond);

void TypicalReceiptToPng(benchmark::State& state) {
  const std::string ticket = typical_receipt();
  renderer().render(bytes_of(ticket), receipt::PAPER_80MM);
  for (auto _ : state) {
    const auto rendering = renderer().render(bytes_of(ticket), receipt::PAPER_80MM);
    benchmark::DoNotOptimize(receipt::encode_png(receipt::picture_with_cuts(rendering)));
  }
}
BENCHMARK(TypicalReceiptToPng)->Unit(benchmark::kMillisecond);

void Raster2MiBToPicture(benchmark::State& state) {
  const std::string ticket = raster_ticket();
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer().render(bytes_of(ticket), receipt::PAPER_80MM));
  }
  state.counters["ticket_KB"] = static_cast<double>(ticket.size()) / 1024;
  report_memory(state, ticket);
}
BENCHMARK(Raster2MiBToPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
