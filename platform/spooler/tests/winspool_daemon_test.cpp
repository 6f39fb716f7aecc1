// The winspool spooler under Wine, whose spooler hands everything to the private cupsd
// (CUPS_SERVER points at it): what Wine implements for real is tested here, namely the
// enumeration's names and texts, the default printer, the open failure and RAW bytes
// reaching the socket printer. Status bits, job counts, the purge and the page calls are
// stubs in Wine; the scripted fake covers them.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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

struct Texts {
  std::string comment, location;
  bool operator==(const Texts&) const = default;
};

std::string utf8(const char16_t* text) {
  return text == nullptr ? std::string() : text::utf16_to_utf8_lenient(text);
}

class WinspoolDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv::root().empty()) << "run through ctest: the cupsd fixture is missing";
  }

  Api& api = spooler::system_spooler();
};

TEST_F(WinspoolDaemon, EnumerationListsTheQueuesWithTheirTexts) {
  std::uint32_t needed = 0, returned = 0;
  api.enum_printers(nullptr, 0, needed, returned);
  ASSERT_GT(needed, 0u);
  std::vector<std::uint64_t> words((needed + 7) / 8);
  auto* buffer = reinterpret_cast<std::byte*>(words.data());
  ASSERT_TRUE(api.enum_printers(buffer, needed, needed, returned)) << api.last_error();

  std::map<std::string, Texts> listed;
  for (std::uint32_t i = 0; i < returned; ++i) {
    const auto& entry = reinterpret_cast<const spooler::Level2Entry*>(buffer)[i];
    listed[utf8(entry.printer_name)] = {utf8(entry.comment), utf8(entry.location)};
  }
  const std::map<std::string, Texts> expected = {
      {"Ticket_Bar", {"Bar", ""}},
      {"Ticket_Caisse", {"Caisse principale", "Comptoir"}},
      {"Ticket_Cuisine", {"Imprimante cuisine", "Arrière-salle"}},
      {"Ticket_Ferme", {"Ancienne caisse", "Réserve"}},
  };
  EXPECT_EQ(listed, expected);
}

TEST_F(WinspoolDaemon, DefaultPrinterIsTheServerDefault) {
  std::uint32_t size = 0;
  EXPECT_FALSE(api.get_default_printer(nullptr, size));
  ASSERT_EQ(size, std::u16string(u"Ticket_Caisse").size() + 1);
  std::u16string name(size, u'\0');
  ASSERT_TRUE(api.get_default_printer(name.data(), size)) << api.last_error();
  EXPECT_EQ(name, std::u16string(u"Ticket_Caisse") + u'\0');
}

TEST_F(WinspoolDaemon, UnknownPrinterFailsToOpenWithTheSystemText) {
  Handle handle = nullptr;
  EXPECT_FALSE(api.open_printer(u"Ticket_Inconnu", handle));
  EXPECT_EQ(api.last_error(), spooler::error::invalid_printer_name);
  // The HRESULT form looks the wrapped code up in the system table.
  const auto lookup = api.format_message(0x80070709u, spooler::MessageTable::system);
  ASSERT_TRUE(lookup.found) << lookup.lookup_error;
  EXPECT_FALSE(lookup.text.empty());
  EXPECT_EQ(api.format_message(1801, spooler::MessageTable::system).text, lookup.text);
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
    Handle handle = nullptr;
    ASSERT_TRUE(api.open_printer(u"Ticket_Caisse", handle)) << api.last_error();
    ASSERT_NE(api.start_doc(handle, u"Korvalis ticket", u"RAW"), 0u) << api.last_error();
    api.start_page(handle);  // a stub in Wine
    std::uint32_t written = 0;
    ASSERT_TRUE(
        api.write(handle, ticket.data(), static_cast<std::uint32_t>(ticket.size()), written))
        << api.last_error();
    EXPECT_EQ(written, ticket.size());
    api.end_page(handle);
    EXPECT_TRUE(api.end_doc(handle)) << api.last_error();
    EXPECT_TRUE(api.close_printer(handle));

    const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, ++number);
    ASSERT_TRUE(received) << "nothing arrived for a ticket of " << ticket.size() << " bytes";
    EXPECT_TRUE(*received == ticket)
        << ticket.size() << " bytes sent, " << received->size() << " different bytes arrived";
  }
}

}  // namespace
