// The winspool spooler under Wine, whose spooler hands everything to the private cupsd
// (CUPS_SERVER points at it): what Wine implements for real is tested here, namely the
// enumeration's names and texts, the default printer, the open failure in the status form
// with the system's text, and RAW bytes reaching the socket printer. Status bits, job
// counts, the purge and the page calls are stubs in Wine; winspool_protocol_test covers
// them over scripted calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "spooler/api.h"
#include "spooler_testenv/testenv.h"

namespace {

using spooler::Api;

struct Texts {
  std::string comment, location;
  bool operator==(const Texts&) const = default;
};

class WinspoolDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv::root().empty()) << "run through ctest: the cupsd fixture is missing";
  }

  Api& api = spooler::system_spooler();
};

TEST_F(WinspoolDaemon, EnumerationListsTheQueuesWithTheirTexts) {
  auto printers = api.printers();
  ASSERT_TRUE(printers) << printers.error().text;
  std::map<std::string, Texts> listed;
  for (const auto& printer : *printers) listed[printer.name] = {printer.comment, printer.location};
  const std::map<std::string, Texts> expected = {
      {"Ticket_Bar", {"Bar", ""}},
      {"Ticket_Caisse", {"Caisse principale", "Comptoir"}},
      {"Ticket_Cuisine", {"Imprimante cuisine", "Arrière-salle"}},
      {"Ticket_Ferme", {"Ancienne caisse", "Réserve"}},
  };
  EXPECT_EQ(listed, expected);
}

TEST_F(WinspoolDaemon, DefaultPrinterIsTheServerDefault) {
  EXPECT_EQ(api.default_printer(), "Ticket_Caisse");
}

TEST_F(WinspoolDaemon, UnknownPrinterFailsToOpenWithTheSystemTextAndItsHresult) {
  auto opened = api.open_printer("Ticket_Inconnu");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, 1801u);
  // Something from the system's message table, without its line break, then the code.
  const std::string& text = opened.error().text;
  EXPECT_TRUE(text.ends_with(" (0x80070709)")) << text;
  EXPECT_GT(text.size(), std::string(" (0x80070709)").size()) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST_F(WinspoolDaemon, RawTicketArrivesByteForByte) {
  std::vector<std::uint8_t> every_value(256);
  for (int i = 0; i < 256; ++i) every_value[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> large(1024 * 1024);
  std::mt19937 random(7);
  for (auto& byte : large) byte = static_cast<std::uint8_t>(random());

  const std::vector<std::vector<std::uint8_t>> tickets = {
      {0x00}, {0x1B}, {0xFF}, every_value, large};
  std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE);
  for (const auto& ticket : tickets) {
    {
      auto printer = api.open_printer("Ticket_Caisse");
      ASSERT_TRUE(printer) << printer.error().text;
      auto job = (*printer)->start_job("Korvalis ticket");
      ASSERT_TRUE(job) << job.error().text;
      (void)(*job)->start_page();  // a stub in Wine
      auto written = (*job)->write(ticket);
      ASSERT_TRUE(written) << written.error().text;
      EXPECT_EQ(*written, ticket.size());
    }
    const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, ++number);
    ASSERT_TRUE(received) << "nothing arrived for a ticket of " << ticket.size() << " bytes";
    EXPECT_TRUE(*received == ticket)
        << ticket.size() << " bytes sent, " << received->size() << " different bytes arrived";
  }
}

}  // namespace
