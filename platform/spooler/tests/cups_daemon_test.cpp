// The CUPS spooler against a real cupsd (scripts/testenv/cupsenv.py, started by CTest):
// the seam on CUPS queues, CUPS's own failures, and raw bytes reaching a socket printer.

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "spooler/api.h"
#include "spooler_testenv/testenv.h"

namespace {

using spooler::Api;
using spooler::OpenPrinter;

constexpr std::uint32_t PAUSED = 0x1;

// What the failure of the call just made says: CUPS's reason and the IPP status.
std::string cups_text(std::uint32_t status) {
  char code[32];
  std::snprintf(code, sizeof code, " (IPP status 0x%04X)", status);
  return std::string(cupsLastErrorString()) + code;
}

class CupsDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv::root().empty()) << "run through ctest: the cupsd fixture is missing";
  }

  Api& api = spooler::system_spooler();

  std::vector<spooler::Printer> enumerate() {
    auto printers = api.printers();
    EXPECT_TRUE(printers) << printers.error().text;
    return printers ? std::move(printers).value() : std::vector<spooler::Printer>{};
  }

  std::optional<spooler::Printer> listed(const std::string& name) {
    for (auto& printer : enumerate()) {
      if (printer.name == name) return printer;
    }
    return std::nullopt;
  }

  std::unique_ptr<OpenPrinter> open(const std::string& name) {
    auto opened = api.open_printer(name);
    EXPECT_TRUE(opened) << name << ": " << opened.error().text;
    return opened ? std::move(opened).value() : nullptr;
  }

  // One RAW job of one page through the seam, the way the printing code sends it.
  void print(const std::string& queue, const std::vector<std::vector<std::uint8_t>>& writes) {
    auto printer = open(queue);
    ASSERT_NE(printer, nullptr);
    auto job = printer->start_job("Korvalis ticket");
    ASSERT_TRUE(job) << job.error().text;
    ASSERT_TRUE((*job)->start_page());
    for (const auto& bytes : writes) {
      auto written = (*job)->write(bytes);
      ASSERT_TRUE(written) << written.error().text;
      EXPECT_EQ(*written, bytes.size());
    }
  }

  static void hold_jobs(const std::string& queue, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string command =
          "printf 'held\\n' | lp -d " + queue + " -H hold -t held -o raw >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
};

TEST_F(CupsDaemon, EnumerationMapsTheQueues) {
  const auto printers = enumerate();
  std::vector<std::string> names;
  for (const auto& printer : printers) names.push_back(printer.name);
  EXPECT_EQ(names, testenv::queue_names());

  const auto caisse = listed(testenv::DEFAULT_QUEUE);
  ASSERT_TRUE(caisse);
  EXPECT_EQ(caisse->comment, "Caisse principale");
  EXPECT_EQ(caisse->location, "Comptoir");
  EXPECT_EQ(caisse->port.rfind("socket://127.0.0.1:", 0), 0u) << caisse->port;
  EXPECT_EQ(caisse->driver, "Local Raw Printer");
  EXPECT_EQ(caisse->status_bits, 0u);

  const auto cuisine = listed(testenv::STOPPED_QUEUE);
  ASSERT_TRUE(cuisine);
  EXPECT_EQ(cuisine->location, "Arrière-salle");
  EXPECT_EQ(cuisine->status_bits, PAUSED);

  const auto bar = listed(testenv::HELD_QUEUE);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->location, "");
}

TEST_F(CupsDaemon, DefaultPrinterFollowsTheServerDefault) {
  EXPECT_EQ(api.default_printer(), "Ticket_Caisse");
}

TEST_F(CupsDaemon, UnknownQueueFailsToOpenWithCupsReason) {
  for (const char* name : {"Ticket_Inconnu", "Ticket Caisse", "Ticket_Caisse/x", "T\xFFx"}) {
    auto opened = api.open_printer(name);
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error().code, IPP_STATUS_ERROR_NOT_FOUND) << name;
    EXPECT_EQ(opened.error().text, cups_text(IPP_STATUS_ERROR_NOT_FOUND)) << name;
    EXPECT_GT(opened.error().text.size(), std::string(" (IPP status 0x0406)").size()) << name;
  }
}

TEST_F(CupsDaemon, RejectingQueueRefusesTheJob) {
  auto printer = open(testenv::REJECTING_QUEUE);
  ASSERT_NE(printer, nullptr);
  auto job = printer->start_job("Korvalis ticket");
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().code, IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS);
  EXPECT_EQ(job.error().text,
            "Destination \"Ticket_Ferme\" is not accepting jobs. (IPP status 0x0506)");
}

TEST_F(CupsDaemon, TicketBytesReachThePrinterUnchanged) {
  std::vector<std::uint8_t> every_value(256);
  for (int i = 0; i < 256; ++i) every_value[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> two_mebibytes(2 * 1024 * 1024);
  std::mt19937 random(42);
  for (auto& byte : two_mebibytes) byte = static_cast<std::uint8_t>(random());

  const std::vector<std::vector<std::uint8_t>> tickets = {
      {0x00}, {0x1B}, {0xFF}, {0x1B, 0x40, 0x00, 0xFF, 0x0A}, every_value, two_mebibytes};
  std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE);
  for (const auto& ticket : tickets) {
    print(testenv::DEFAULT_QUEUE, {ticket});
    const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, ++number);
    ASSERT_TRUE(received) << "nothing arrived for a ticket of " << ticket.size() << " bytes";
    EXPECT_TRUE(*received == ticket) << "a ticket of " << ticket.size() << " bytes arrived as "
                                     << received->size() << " different bytes";
  }
}

TEST_F(CupsDaemon, SeveralWritesFormOneDocument) {
  std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE);
  print(testenv::DEFAULT_QUEUE, {{0x1B, 0x40}, {}, {'A', 'B'}, {0x1D, 0x56, 0x00}});
  const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, number + 1);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, (std::vector<std::uint8_t>{0x1B, 0x40, 'A', 'B', 0x1D, 0x56, 0x00}));
}

TEST_F(CupsDaemon, PurgeEmptiesAStoppedQueueAndJobsAreCounted) {
  // The stopped queue keeps what it receives: the jobs stay countable until purged.
  auto printer = open(testenv::STOPPED_QUEUE);
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(printer->purge());
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->job_count, 0u);
  print(testenv::STOPPED_QUEUE, {{'x'}});
  hold_jobs(testenv::STOPPED_QUEUE, 2);
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->job_count, 3u);

  auto purged = printer->purge();
  ASSERT_TRUE(purged) << purged.error().text;
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->job_count, 0u);
  EXPECT_EQ(testenv::received_count(testenv::STOPPED_QUEUE), 0u);
}

TEST_F(CupsDaemon, PurgeRemovesHeldJobs) {
  hold_jobs(testenv::HELD_QUEUE, 3);
  EXPECT_GE(listed(testenv::HELD_QUEUE)->job_count, 3u);
  {
    auto printer = open(testenv::HELD_QUEUE);
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(printer->purge());
  }
  EXPECT_EQ(listed(testenv::HELD_QUEUE)->job_count, 0u);
}

TEST_F(CupsDaemon, JobThatReceivedNothingIsWithdrawn) {
  auto printer = open(testenv::STOPPED_QUEUE);
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(printer->purge());
  {
    auto job = printer->start_job("Korvalis ticket");
    ASSERT_TRUE(job) << job.error().text;
    ASSERT_TRUE((*job)->start_page());
    EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->job_count, 1u);
  }
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->job_count, 0u);
}

// The server stopped: the list cannot be read, and the reason is CUPS's with its
// service-unavailable status (which the printing code reports as a failure to read the
// printers, not as an empty list). Once it is back, the next calls work: no connection of
// the time it was down is kept.
TEST_F(CupsDaemon, StoppedServerIsUnreachableUntilItIsBack) {
  testenv::PrintServerDown down;
  ASSERT_TRUE(down.stopped());
  auto printers = api.printers();
  ASSERT_FALSE(printers);
  EXPECT_EQ(printers.error().code, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  EXPECT_EQ(printers.error().text, cups_text(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE));

  EXPECT_EQ(api.default_printer(), std::nullopt);

  auto opened = api.open_printer("Ticket_Caisse");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  EXPECT_EQ(opened.error().text, printers.error().text);

  ASSERT_TRUE(down.resume());
  EXPECT_EQ(enumerate().size(), testenv::queue_names().size());
  EXPECT_NE(open(testenv::DEFAULT_QUEUE), nullptr);
}

}  // namespace
