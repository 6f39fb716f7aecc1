// The hot path of argument decoding: a print_raw argument object holding a ticket of
// 2,097,152 bytes, written by the page as JSON integers (about 7.5 MB of text).
//
// Three figures, side by side in one run:
//   BM_BareScan      the floor: one pass that reads every byte once and classifies it
//                    (counts digits and commas). Any decoder has to look at every byte at
//                    least this much; the compiler is free to vectorise it, only not to
//                    drop it (the counts are kept observable).
//   BM_Decode        InvokeArguments::from_json (strict validation and indexing) followed
//                    by bytes("bytes"): the work the shell does per print.
//   BM_NlohmannDom   nlohmann::json::parse of the same text, for reference.
// BM_DecodeOverScan alternates scan and decode in every iteration, so that both see the
// same machine load, and reports their CPU times and decode / scan as the counter "ratio".

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "shell/arguments.h"

namespace {

constexpr std::size_t kTicketBytes = 2'097'152;

const std::string& ticket_json() {
  static const std::string text = [] {
    std::mt19937 random(42);
    std::string json = R"({"printerName":"Caisse","bytes":[)";
    json.reserve(8 << 20);
    for (std::size_t i = 0; i < kTicketBytes; ++i) {
      if (i != 0) json += ',';
      json += std::to_string(random() % 256);
    }
    json += "]}";
    return json;
  }();
  return text;
}

struct ScanCounts {
  std::size_t digits = 0;
  std::size_t commas = 0;
};

ScanCounts bare_scan(const std::string& text) {
  ScanCounts counts;
  for (const char c : text) {
    counts.digits += static_cast<unsigned char>(c - '0') < 10;
    counts.commas += c == ',';
  }
  return counts;
}

std::size_t decode(std::string text) {
  auto args = shell::InvokeArguments::from_json(std::move(text));
  if (!args) return 0;
  auto bytes = args->bytes("print_raw", "bytes");
  return bytes ? bytes->size() : 0;
}

void set_bytes_processed(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(ticket_json().size()));
}

void BM_BareScan(benchmark::State& state) {
  const std::string& text = ticket_json();
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    ScanCounts counts = bare_scan(text);
    benchmark::DoNotOptimize(counts);
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  const std::string& text = ticket_json();
  for (auto _ : state) {
    state.PauseTiming();  // from_json takes the text by value: the copy is not its cost
    std::string copy = text;
    state.ResumeTiming();
    const std::size_t size = decode(std::move(copy));
    if (size != kTicketBytes) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(size);
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_NlohmannDom(benchmark::State& state) {
  const std::string& text = ticket_json();
  for (auto _ : state) {
    nlohmann::json dom = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(dom);
  }
  set_bytes_processed(state);
}
BENCHMARK(BM_NlohmannDom)->Unit(benchmark::kMillisecond);

// Milliseconds of CPU time used by this thread: on a shared machine wall time would also
// count the time other processes held the core.
double thread_ms() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
#else
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

void BM_DecodeOverScan(benchmark::State& state) {
  const std::string& text = ticket_json();
  double scan = 0;
  double decoding = 0;
  for (auto _ : state) {
    std::string copy = text;
    const double t0 = thread_ms();
    ScanCounts counts = bare_scan(text);
    benchmark::DoNotOptimize(counts);
    const double t1 = thread_ms();
    const std::size_t size = decode(std::move(copy));
    benchmark::DoNotOptimize(size);
    const double t2 = thread_ms();
    scan += t1 - t0;
    decoding += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["scan_ms"] = scan / n;
  state.counters["decode_ms"] = decoding / n;
  state.counters["ratio"] = decoding / scan;
}
BENCHMARK(BM_DecodeOverScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
