// The printing commands of the Windows build under Wine, whose spooler hands everything
// to the private cupsd: listing, the open failure's HRESULT text, and RAW tickets through
// the command body and through korvalis-support.exe reaching the socket printer; the tool's
// usage text.
// Wine reports no status bits or job counts and cannot purge (error 124): the scripted
// fake covers those paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "list_printers.h"
#include "print_raw.h"
#include "spooler.h"
#include "spooler/api.h"
#include "spooler_testenv/testenv.h"
#include "test_ticket.h"

namespace {

// What a command line printed on its standard output, and its exit status; nothing when
// it could not be started.
struct CommandRun {
  int status = -1;
  std::string out;
};

std::optional<CommandRun> run_command(const std::string& command) {
  FILE* pipe = _popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  CommandRun run;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) run.out += chunk;
  run.status = _pclose(pipe);
  return run;
}

class WinspoolCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv::root().empty()) << "run through ctest: the cupsd fixture is missing";
  }

  spooler::Api& api = spooler::system_spooler();
};

TEST_F(WinspoolCommands, ListingShowsTheQueuesDefaultFirst) {
  auto printers = korvalis::list_printers(api);
  ASSERT_TRUE(printers) << printers.error();
  struct Seen {
    std::string name, description;
    bool is_default;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const auto& printer : *printers) {
    EXPECT_EQ(printer.display_name, printer.name);
    seen.push_back({printer.name, printer.description, printer.is_default});
  }
  const std::vector<Seen> expected = {
      {"Ticket_Caisse", "Caisse principale · Comptoir", true},
      {"Ticket_Bar", "Bar", false},
      {"Ticket_Cuisine", "Imprimante cuisine · Arrière-salle", false},
      {"Ticket_Ferme", "Ancienne caisse · Réserve", false},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(WinspoolCommands, OpenFailureCarriesTheSystemTextAndHresult) {
  auto opened = korvalis::open_printer(api, "Ticket_Inconnu");
  ASSERT_FALSE(opened);
  const std::string prefix = "Impossible d'ouvrir l'imprimante « Ticket_Inconnu » : ";
  const std::string& message = opened.error();
  EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_TRUE(message.ends_with(" (0x80070709)")) << message;
  // Something from the system's message table in between, without its line break.
  EXPECT_GT(message.size(), prefix.size() + 13) << message;
  EXPECT_EQ(message.find('\r'), std::string::npos);
  EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST_F(WinspoolCommands, TicketsReachThePrinterByteForByte) {
  std::vector<std::uint8_t> largest(korvalis::MAX_TICKET_BYTES);
  std::mt19937 random(2024);
  for (auto& byte : largest) byte = static_cast<std::uint8_t>(random());
  for (const auto& ticket : {std::vector<std::uint8_t>{0x00}, std::vector<std::uint8_t>{0x1B},
                             std::vector<std::uint8_t>{0xFF}, largest}) {
    const std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE) + 1;
    auto printed = korvalis::print_raw(api, testenv::DEFAULT_QUEUE, ticket);
    ASSERT_TRUE(printed) << printed.error();
    const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, number);
    ASSERT_TRUE(received) << "nothing arrived for a ticket of " << ticket.size() << " bytes";
    EXPECT_TRUE(*received == ticket) << "a ticket of " << ticket.size() << " bytes arrived changed";
  }
}

TEST_F(WinspoolCommands, ToolPrintsTheTestTicket) {
  const std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE) + 1;
  const std::string command = "\"Z:" KORVALIS_SUPPORT_EXE "\" test-ticket Ticket_Caisse";
  const auto run = run_command(command);
  ASSERT_TRUE(run) << "the tool could not be started";
  EXPECT_EQ(run->status, 0) << run->out;
  EXPECT_EQ(run->out.substr(0, 4), "true") << run->out;
  const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, number);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, korvalis::support::test_ticket("Ticket_Caisse"));
}

// A technician who mistypes a command reads the usage in French, from the tool itself.
TEST_F(WinspoolCommands, ToolSaysItsUsageInFrench) {
  const std::string command = "\"Z:" KORVALIS_SUPPORT_EXE "\" imprimer 2>&1";
  const auto run = run_command(command);
  ASSERT_TRUE(run) << "the tool could not be started";
  EXPECT_EQ(run->status, 2) << run->out;
  EXPECT_EQ(run->out.rfind("Utilisation : korvalis-support list", 0), 0u) << run->out;
  EXPECT_NE(run->out.find("liste les imprimantes"), std::string::npos) << run->out;
  EXPECT_EQ(run->out.find("usage:"), std::string::npos) << run->out;
}

}  // namespace
