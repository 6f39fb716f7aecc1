// Costs of the printing commands over the scripted spooler, i.e. the program's own share
// of a command: listing and diagnosing among 2,000 printers (goal: 20 ms each at most),
// and printing a 2 MiB ticket, which must reach the spooler without being copied.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "list_printers.h"
#include "print_raw.h"
#include "printer_diagnostic.h"
#include "spooler/fake_spooler.h"

// Counting allocator: shows how much one print_raw allocates besides the ticket itself.
// GCC sees the replaced new and delete inlined into each other and mistakes the
// malloc/free pair inside them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<std::size_t> allocated_bytes{0};
std::atomic<std::size_t> allocation_count{0};
}  // namespace

void* operator new(std::size_t size) {
  allocated_bytes.fetch_add(size, std::memory_order_relaxed);
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

constexpr int PRINTER_COUNT = 2000;

// Names of mixed case and script, long enough that lower-casing is real work.
void add_printers(spooler::FakeSpooler& fake) {
  const char* const stems[] = {"Caisse", "cuisine", "Étiquettes", "BUREAU", "Entrepôt Σ", "Bar"};
  for (int i = 0; i < PRINTER_COUNT; ++i) {
    const std::string name = std::string(stems[i % 6]) + " " + std::to_string((i * 7919) % 10007);
    fake.add_printer({
        .name = name,
        .comment = "Imprimante ticket 80 mm",
        .location = "Magasin",
        .port = i % 3 == 0 ? "FILE:" : "USB001",
        .driver = "Pilote générique",
        .status_bits = static_cast<std::uint32_t>(i * 2654435761u) & 0x01FFFFFF,
        .job_count = static_cast<std::uint32_t>(i % 4),
    });
  }
  fake.set_default_printer("Bar 5");
}

void BM_ListPrinters2000(benchmark::State& state) {
  spooler::FakeSpooler fake;
  add_printers(fake);
  for (auto _ : state) {
    auto list = korvalis::list_printers(fake);
    if (!list || list->size() != PRINTER_COUNT) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(list);
    fake.clear_calls();
  }
  state.SetLabel("goal <= 20 ms");
}
BENCHMARK(BM_ListPrinters2000)->Unit(benchmark::kMillisecond);

void BM_PrinterDiagnostic2000(benchmark::State& state) {
  spooler::FakeSpooler fake;
  add_printers(fake);
  const std::string last = fake.listed().back().name;
  for (auto _ : state) {
    auto diagnostic = korvalis::printer_diagnostic(fake, last);
    if (!diagnostic || !diagnostic->found_in_list) state.SkipWithError("diagnostic failed");
    benchmark::DoNotOptimize(diagnostic);
    fake.clear_calls();
  }
  state.SetLabel("goal <= 20 ms");
}
BENCHMARK(BM_PrinterDiagnostic2000)->Unit(benchmark::kMillisecond);

void BM_PrintRaw2MiB(benchmark::State& state) {
  spooler::FakeSpooler fake;
  for (auto name : {"Bureau", "Cuisine", "Caisse"}) fake.add_printer(name);
  fake.keep_written_bytes(false);
  std::size_t bytes_besides_ticket = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint8_t> ticket(korvalis::MAX_TICKET_BYTES, 0x1B);
    const void* const decoded_at = ticket.data();
    fake.clear_calls();
    const auto bytes_before = allocated_bytes.load();
    const auto count_before = allocation_count.load();
    state.ResumeTiming();

    auto printed = korvalis::print_raw(fake, "Caisse", std::move(ticket));

    state.PauseTiming();
    bytes_besides_ticket = allocated_bytes.load() - bytes_before;
    allocations = allocation_count.load() - count_before;
    const auto* write = fake.last(spooler::FakeSpooler::Step::write);
    if (!printed || write == nullptr || write->buffer != decoded_at ||
        write->size != korvalis::MAX_TICKET_BYTES) {
      state.SkipWithError("the ticket did not reach write() in place");
    }
    state.ResumeTiming();
  }
  state.counters["alloc_bytes"] = static_cast<double>(bytes_besides_ticket);
  state.counters["allocs"] = static_cast<double>(allocations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(korvalis::MAX_TICKET_BYTES));
}
BENCHMARK(BM_PrintRaw2MiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
