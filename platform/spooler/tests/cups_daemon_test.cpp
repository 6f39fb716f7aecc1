// The CUPS spooler against a real cupsd (scripts/testenv/cupsenv.py, started by CTest):
// the Windows call protocol on CUPS queues, and raw bytes reaching a socket printer.

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "spooler/api.h"
#include "spooler/level2.h"
#include "spooler_testenv/testenv.h"
#include "text/utf.h"

namespace {

using spooler::Api;
using spooler::Handle;

constexpr std::uint32_t PAUSED = 0x1;

struct Listed {
  std::string name, comment, location, port, driver;
  std::uint32_t status = 0;
  std::uint32_t jobs = 0;
};

std::string utf8(const char16_t* text) {
  return text == nullptr ? std::string("(null)") : text::utf16_to_utf8_lenient(text);
}

class CupsDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv::root().empty()) << "run through ctest: the cupsd fixture is missing";
  }

  Api& api = spooler::system_spooler();

  std::vector<Listed> enumerate() {
    std::uint32_t needed = 0, returned = 0;
    EXPECT_FALSE(api.enum_printers(nullptr, 0, needed, returned));
    std::vector<std::uint64_t> words((needed + 7) / 8);
    auto* buffer = reinterpret_cast<std::byte*>(words.data());
    EXPECT_TRUE(api.enum_printers(buffer, needed, needed, returned));
    std::vector<Listed> listed;
    for (std::uint32_t i = 0; i < returned; ++i) {
      const auto& entry = reinterpret_cast<const spooler::Level2Entry*>(buffer)[i];
      listed.push_back({utf8(entry.printer_name), utf8(entry.comment), utf8(entry.location),
                        utf8(entry.port_name), utf8(entry.driver_name), entry.status, entry.jobs});
    }
    return listed;
  }

  std::optional<Listed> listed(const std::string& name) {
    for (auto& printer : enumerate()) {
      if (printer.name == name) return printer;
    }
    return std::nullopt;
  }

  Handle open(const std::string& name) {
    Handle handle = nullptr;
    const auto wide = text::utf8_to_utf16(name);
    EXPECT_TRUE(api.open_printer(wide.c_str(), handle)) << name << ": " << api.last_error();
    return handle;
  }

  std::u16string message_for_last_error() {
    const std::uint32_t code = api.last_error();
    const auto lookup = api.format_message(code, spooler::MessageTable::system);
    EXPECT_TRUE(lookup.found) << code;
    return lookup.text;
  }

  // One RAW document of one page through the seam, the way the printing code sends it.
  void print(const std::string& queue, const std::vector<std::vector<std::uint8_t>>& writes) {
    Handle handle = open(queue);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(api.start_doc(handle, u"Korvalis ticket", u"RAW"), 0u) << api.last_error();
    ASSERT_TRUE(api.start_page(handle));
    for (const auto& bytes : writes) {
      std::uint32_t written = 0;
      ASSERT_TRUE(
          api.write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written))
          << api.last_error();
      EXPECT_EQ(written, bytes.size());
    }
    EXPECT_TRUE(api.end_page(handle));
    EXPECT_TRUE(api.end_doc(handle)) << api.last_error();
    EXPECT_TRUE(api.close_printer(handle));
  }

  static void hold_jobs(const std::string& queue, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string command =
          "printf 'held\\n' | lp -d " + queue + " -H hold -t held -o raw >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
};

TEST_F(CupsDaemon, SizeQueryReportsTheBytesAndASmallBufferIsRefused) {
  std::uint32_t needed = 0, returned = 7;
  EXPECT_FALSE(api.enum_printers(nullptr, 0, needed, returned));
  EXPECT_EQ(api.last_error(), spooler::error::insufficient_buffer);
  EXPECT_GT(needed, 4 * sizeof(spooler::Level2Entry));
  EXPECT_EQ(returned, 0u);

  std::vector<std::byte> small(needed - 1);
  std::uint32_t needed_again = 0;
  EXPECT_FALSE(api.enum_printers(small.data(), needed - 1, needed_again, returned));
  EXPECT_EQ(api.last_error(), spooler::error::insufficient_buffer);
  EXPECT_EQ(needed_again, needed);
  EXPECT_EQ(returned, 0u);
}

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
  EXPECT_EQ(caisse->status, 0u);

  const auto cuisine = listed(testenv::STOPPED_QUEUE);
  ASSERT_TRUE(cuisine);
  EXPECT_EQ(cuisine->location, "Arrière-salle");
  EXPECT_EQ(cuisine->status, PAUSED);

  const auto bar = listed(testenv::HELD_QUEUE);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->location, "");
}

TEST_F(CupsDaemon, DefaultPrinterFollowsTheServerDefault) {
  std::uint32_t size = 0;
  EXPECT_FALSE(api.get_default_printer(nullptr, size));
  EXPECT_EQ(api.last_error(), spooler::error::insufficient_buffer);
  const std::u16string expected = u"Ticket_Caisse";
  ASSERT_EQ(size, expected.size() + 1);

  std::u16string small(size - 1, u'x');
  std::uint32_t small_size = size - 1;
  EXPECT_FALSE(api.get_default_printer(small.data(), small_size));
  EXPECT_EQ(small_size, size);

  std::u16string buffer(size, u'x');
  EXPECT_TRUE(api.get_default_printer(buffer.data(), size));
  EXPECT_EQ(size, expected.size() + 1);
  EXPECT_EQ(buffer, expected + u'\0');
}

TEST_F(CupsDaemon, UnknownQueueFailsToOpenWithCupsText) {
  for (const char16_t* name : {u"Ticket_Inconnu", u"Ticket Caisse", u"Ticket_Caisse/x"}) {
    Handle handle = reinterpret_cast<Handle>(1);
    EXPECT_FALSE(api.open_printer(name, handle)) << utf8(name);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(api.last_error(), spooler::error::invalid_printer_name) << utf8(name);
    // The printing code asks with the HRESULT form; the server's own words answer.
    const auto lookup = api.format_message(0x80070709u, spooler::MessageTable::system);
    ASSERT_TRUE(lookup.found);
    EXPECT_EQ(lookup.text, text::utf8_to_utf16(cupsLastErrorString()));
    EXPECT_FALSE(lookup.text.empty());
  }
}

TEST_F(CupsDaemon, NameThatIsNotWellFormedUtf16IsNoQueue) {
  const char16_t name[] = {u'T', 0xD800, u'x', 0};
  Handle handle = nullptr;
  EXPECT_FALSE(api.open_printer(name, handle));
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(api.last_error(), spooler::error::invalid_printer_name);
}

TEST_F(CupsDaemon, RejectingQueueRefusesTheJob) {
  Handle handle = open(testenv::REJECTING_QUEUE);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(api.start_doc(handle, u"Korvalis ticket", u"RAW"), 0u);
  EXPECT_EQ(api.last_error(), 1906u);
  const auto text = text::utf16_to_utf8_lenient(message_for_last_error());
  EXPECT_NE(text.find("Ticket_Ferme"), std::string::npos) << text;
  EXPECT_TRUE(api.close_printer(handle));
}

TEST_F(CupsDaemon, OnlyRawDocumentsAreAccepted) {
  Handle handle = open(testenv::DEFAULT_QUEUE);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(api.start_doc(handle, u"Korvalis ticket", u"NT EMF 1.008"), 0u);
  EXPECT_EQ(api.last_error(), 1804u);
  EXPECT_TRUE(api.close_printer(handle));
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
  Handle handle = open(testenv::STOPPED_QUEUE);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(api.purge(handle));
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->jobs, 0u);
  print(testenv::STOPPED_QUEUE, {{'x'}});
  hold_jobs(testenv::STOPPED_QUEUE, 2);
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->jobs, 3u);

  ASSERT_TRUE(api.purge(handle)) << api.last_error();
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->jobs, 0u);
  EXPECT_TRUE(api.close_printer(handle));
  EXPECT_EQ(testenv::received_count(testenv::STOPPED_QUEUE), 0u);
}

TEST_F(CupsDaemon, PurgeRemovesHeldJobs) {
  hold_jobs(testenv::HELD_QUEUE, 3);
  EXPECT_GE(listed(testenv::HELD_QUEUE)->jobs, 3u);
  Handle handle = open(testenv::HELD_QUEUE);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(api.purge(handle));
  EXPECT_TRUE(api.close_printer(handle));
  EXPECT_EQ(listed(testenv::HELD_QUEUE)->jobs, 0u);
}

TEST_F(CupsDaemon, ClosingWithAnUnfinishedDocumentWithdrawsTheJob) {
  Handle handle = open(testenv::STOPPED_QUEUE);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(api.purge(handle));
  ASSERT_NE(api.start_doc(handle, u"Korvalis ticket", u"RAW"), 0u);
  std::uint32_t written = 0;
  const std::uint8_t byte = 'x';
  ASSERT_TRUE(api.write(handle, &byte, 1, written));
  EXPECT_TRUE(api.close_printer(handle));
  EXPECT_EQ(listed(testenv::STOPPED_QUEUE)->jobs, 0u);
}

TEST_F(CupsDaemon, CallsOnAClosedOrMissingHandleFail) {
  EXPECT_FALSE(api.close_printer(nullptr));
  EXPECT_EQ(api.last_error(), spooler::error::invalid_handle);
  Handle handle = open(testenv::DEFAULT_QUEUE);
  ASSERT_NE(handle, nullptr);
  std::uint32_t written = 5;
  const std::uint8_t byte = 'x';
  // No document started: there is nowhere to put a page or bytes.
  EXPECT_FALSE(api.start_page(handle));
  EXPECT_FALSE(api.write(handle, &byte, 1, written));
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(api.end_doc(handle));
  EXPECT_TRUE(api.close_printer(handle));
}

// The server stopped: the size query is refused without a size and with the code of an
// unreachable spooler (which the printing code reports as a failure to read the printers, not
// as an empty list); the reason is CUPS's. Once it is back, the next calls work: no
// connection of the time it was down is kept.
TEST_F(CupsDaemon, StoppedServerIsUnreachableUntilItIsBack) {
  testenv::PrintServerDown down;
  ASSERT_TRUE(down.stopped());
  std::uint32_t needed = 99, returned = 99;
  EXPECT_FALSE(api.enum_printers(nullptr, 0, needed, returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(api.last_error(), spooler::error::rpc_server_unavailable);
  EXPECT_FALSE(message_for_last_error().empty());

  std::uint32_t size = 0;
  EXPECT_FALSE(api.get_default_printer(nullptr, size));
  EXPECT_EQ(size, 0u);

  Handle handle = nullptr;
  EXPECT_FALSE(api.open_printer(u"Ticket_Caisse", handle));
  EXPECT_EQ(api.last_error(), spooler::error::rpc_server_unavailable);
  EXPECT_FALSE(message_for_last_error().empty());

  ASSERT_TRUE(down.resume());
  needed = 0;
  EXPECT_FALSE(api.enum_printers(nullptr, 0, needed, returned));
  EXPECT_EQ(api.last_error(), spooler::error::insufficient_buffer);
  EXPECT_GT(needed, 0u);
  handle = open(testenv::DEFAULT_QUEUE);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(api.close_printer(handle));
}

}  // namespace
