// The printing commands on a real cupsd (scripts/testenv/cupsenv.py, started by CTest),
// through the command bodies and through the korvalis-support executable: what a till
// running the Linux build would see.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clear_print_queue.h"
#include "list_printers.h"
#include "print_raw.h"
#include "printer_diagnostic.h"
#include "spooler.h"
#include "spooler/api.h"
#include "spooler_testenv/testenv.h"
#include "test_ticket.h"

namespace {

class CupsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv::root().empty()) << "run through ctest: the cupsd fixture is missing";
  }

  spooler::Api& api = spooler::system_spooler();

  static void hold_jobs(const std::string& queue, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string command =
          "printf 'held\\n' | lp -d " + queue + " -H hold -t held -o raw >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }

  // Prints through the body and returns what the queue's socket printer received.
  std::vector<std::uint8_t> print_and_receive(const std::string& queue,
                                              std::vector<std::uint8_t> ticket) {
    const std::size_t number = testenv::received_count(queue) + 1;
    auto printed = korvalis::print_raw(api, queue, std::move(ticket));
    EXPECT_TRUE(printed) << printed.error();
    auto received = testenv::wait_for_received(queue, number);
    EXPECT_TRUE(received) << "nothing reached the printer of " << queue;
    return received.value_or(std::vector<std::uint8_t>{});
  }
};

TEST_F(CupsCommands, ListingShowsTheQueuesDefaultFirst) {
  auto printers = korvalis::list_printers(api);
  ASSERT_TRUE(printers) << printers.error();
  const std::vector<korvalis::PrinterInfo> expected = {
      {"Ticket_Caisse", "Ticket_Caisse", "Caisse principale · Comptoir", "Prête", true},
      {"Ticket_Bar", "Ticket_Bar", "Bar", "Prête", false},
      {"Ticket_Cuisine", "Ticket_Cuisine", "Imprimante cuisine · Arrière-salle", "En pause", false},
      {"Ticket_Ferme", "Ticket_Ferme", "Ancienne caisse · Réserve", "Prête", false},
  };
  EXPECT_EQ(*printers, expected);
}

TEST_F(CupsCommands, DiagnosticOfTheStoppedQueue) {
  ASSERT_TRUE(korvalis::clear_print_queue(api, testenv::STOPPED_QUEUE));
  hold_jobs(testenv::STOPPED_QUEUE, 1);
  auto diagnostic = korvalis::printer_diagnostic(api, testenv::STOPPED_QUEUE);
  ASSERT_TRUE(diagnostic) << diagnostic.error();
  EXPECT_TRUE(diagnostic->found_in_list);
  EXPECT_EQ(diagnostic->known_printers, testenv::queue_names());
  EXPECT_EQ(diagnostic->port.rfind("socket://127.0.0.1:", 0), 0u) << diagnostic->port;
  EXPECT_EQ(diagnostic->driver, "Local Raw Printer");
  EXPECT_EQ(diagnostic->status, "En pause");
  EXPECT_EQ(diagnostic->work_offline, false);
  EXPECT_EQ(diagnostic->queued_jobs, 1u);
  EXPECT_EQ(diagnostic->notes,
            std::vector<std::string>{"1 travail(aux) sont présents dans la file d'attente."});
}

TEST_F(CupsCommands, PurgeOfHeldJobsReturnsTheirCountAndEmptiesTheQueue) {
  ASSERT_TRUE(korvalis::clear_print_queue(api, testenv::HELD_QUEUE));
  hold_jobs(testenv::HELD_QUEUE, 3);
  auto purged = korvalis::clear_print_queue(api, testenv::HELD_QUEUE);
  ASSERT_TRUE(purged) << purged.error();
  EXPECT_EQ(*purged, 3u);
  auto again = korvalis::clear_print_queue(api, testenv::HELD_QUEUE);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, 0u);
}

TEST_F(CupsCommands, TicketsReachThePrinterByteForByte) {
  std::vector<std::uint8_t> largest(korvalis::MAX_TICKET_BYTES);
  std::mt19937 random(2024);
  for (auto& byte : largest) byte = static_cast<std::uint8_t>(random());
  for (const auto& ticket : {std::vector<std::uint8_t>{0x00}, std::vector<std::uint8_t>{0x1B},
                             std::vector<std::uint8_t>{0xFF}, largest}) {
    EXPECT_TRUE(print_and_receive(testenv::DEFAULT_QUEUE, ticket) == ticket)
        << "a ticket of " << ticket.size() << " bytes arrived changed";
  }
}

TEST_F(CupsCommands, FrenchMessagesForQueuesThatCannotPrint) {
  auto unknown = korvalis::print_raw(api, "Ticket_Inconnu", {0x1B, 0x40});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            "L'imprimante « Ticket_Inconnu » est introuvable. Sélectionnez-la à nouveau.");

  // CUPS names are not case-sensitive, the printing code's lookup is.
  auto other_case = korvalis::print_raw(api, "ticket_caisse", {0x1B, 0x40});
  ASSERT_FALSE(other_case);
  EXPECT_EQ(other_case.error(),
            "L'imprimante « ticket_caisse » est introuvable. Sélectionnez-la à nouveau.");

  auto rejecting = korvalis::print_raw(api, testenv::REJECTING_QUEUE, {0x1B, 0x40});
  ASSERT_FALSE(rejecting);
  EXPECT_EQ(rejecting.error(), std::string("Windows a refusé le travail d'impression : ") +
                                   "Destination \"Ticket_Ferme\" is not accepting jobs." +
                                   " (IPP status 0x0506)");

  auto opened = korvalis::open_printer(api, "Ticket_Inconnu");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(),
            "Impossible d'ouvrir l'imprimante « Ticket_Inconnu » : The printer or class does not "
            "exist. (IPP status 0x0406)");
}

TEST_F(CupsCommands, StoppedQueueKeepsTheTicket) {
  ASSERT_TRUE(korvalis::clear_print_queue(api, testenv::STOPPED_QUEUE));
  auto printed = korvalis::print_raw(api, testenv::STOPPED_QUEUE, {0x1B, 0x40});
  ASSERT_TRUE(printed) << printed.error();
  auto diagnostic = korvalis::printer_diagnostic(api, testenv::STOPPED_QUEUE);
  ASSERT_TRUE(diagnostic);
  EXPECT_EQ(diagnostic->queued_jobs, 1u);
  EXPECT_EQ(testenv::received_count(testenv::STOPPED_QUEUE), 0u);
  ASSERT_TRUE(korvalis::clear_print_queue(api, testenv::STOPPED_QUEUE));
}

// ---------------------------------------------------------------- the executable

struct ToolRun {
  int status;
  std::string out;
};

ToolRun run_tool(const std::string& arguments, const std::string& environment = "") {
  const std::string command = environment + " '" KORVALIS_SUPPORT_EXE "' " + arguments + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) out.append(chunk, got);
  const int status = pclose(pipe.release());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(CupsCommands, ToolPrintsTheTestTicket) {
  const std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE) + 1;
  const ToolRun run = run_tool("test-ticket Ticket_Caisse");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "true\n");
  const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, number);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, korvalis::support::test_ticket("Ticket_Caisse"));

  // The virtual printer draws the job (cupsenv.py --pictures-with korvalis-support): its
  // picture and, beside it, its text and events.
  char stem[16];
  std::snprintf(stem, sizeof stem, "%04zu", number);
  const auto picture = testenv::received_dir(testenv::DEFAULT_QUEUE) / (std::string(stem) + ".png");
  const auto text = testenv::received_dir(testenv::DEFAULT_QUEUE) / (std::string(stem) + ".txt");
  for (int i = 0; i < 200 && !std::filesystem::exists(picture); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(picture));
  const auto png = testenv::read_file(picture);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  const auto words = testenv::read_file(text);
  const std::string shown(words.begin(), words.end());
  EXPECT_NE(shown.find("Imprimante : Ticket_Caisse"), std::string::npos) << shown;
  EXPECT_NE(shown.find("coupe"), std::string::npos) << shown;
}

TEST_F(CupsCommands, ToolPrintsAFileAndReportsFailures) {
  const auto file = testenv::root() / "tool-ticket.bin";
  const std::vector<std::uint8_t> ticket = {0x1B, 0x40, 0x00, 0xFF, 'o', 'k', 0x1D, 0x56, 0x00};
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(ticket.data()),
             static_cast<std::streamsize>(ticket.size()));
  const std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE) + 1;
  const ToolRun printed = run_tool("print Ticket_Caisse '" + file.string() + "'");
  EXPECT_EQ(printed.status, 0) << printed.out;
  const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, number);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, ticket);

  const ToolRun unknown = run_tool("print Ticket_Inconnu '" + file.string() + "'");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out,
            "L'imprimante « Ticket_Inconnu » est introuvable. Sélectionnez-la à nouveau.\n");

  const ToolRun usage = run_tool("imprimer");
  EXPECT_EQ(usage.status, 2);
}

// The print server stops while the till runs: every command says that the printers cannot
// be read, with CUPS's own reason, rather than sending the cashier to choose the printer
// again, and the tool says so and fails. Once the server is back, the very next calls work.
TEST_F(CupsCommands, PrintServerDownIsReportedAndTheNextCallsAfterItWork) {
  testenv::PrintServerDown down;
  ASSERT_TRUE(down.stopped());
  const std::string prefix = "Impossible de lire les imprimantes Windows : ";
  const std::string service_unavailable = " (IPP status 0x0502)";
  const auto says_unreadable = [&](const std::string& message) {
    return message.rfind(prefix, 0) == 0 && message.ends_with(service_unavailable) &&
           message.size() > prefix.size() + service_unavailable.size();  // CUPS's reason
  };

  auto printers = korvalis::list_printers(api);
  ASSERT_FALSE(printers);
  EXPECT_TRUE(says_unreadable(printers.error())) << printers.error();
  auto diagnostic = korvalis::printer_diagnostic(api, testenv::DEFAULT_QUEUE);
  ASSERT_FALSE(diagnostic);
  EXPECT_EQ(diagnostic.error(), printers.error());
  auto purged = korvalis::clear_print_queue(api, testenv::DEFAULT_QUEUE);
  ASSERT_FALSE(purged);
  EXPECT_EQ(purged.error(), printers.error());
  const std::size_t number = testenv::received_count(testenv::DEFAULT_QUEUE) + 1;
  auto printed = korvalis::print_raw(api, testenv::DEFAULT_QUEUE, {0x1B, 0x40, 'a'});
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), printers.error());

  auto opened = korvalis::open_printer(api, testenv::DEFAULT_QUEUE);
  ASSERT_FALSE(opened);
  const std::string open_prefix = "Impossible d'ouvrir l'imprimante « Ticket_Caisse » : ";
  EXPECT_EQ(opened.error().rfind(open_prefix, 0), 0u) << opened.error();
  EXPECT_TRUE(opened.error().ends_with(service_unavailable)) << opened.error();

  const ToolRun listed = run_tool("list");
  EXPECT_EQ(listed.status, 1) << listed.out;
  EXPECT_EQ(listed.out, printers.error() + "\n");

  ASSERT_TRUE(down.resume());
  auto back = korvalis::list_printers(api);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->size(), testenv::queue_names().size());
  auto printed_after = korvalis::print_raw(api, testenv::DEFAULT_QUEUE, {0x1B, 0x40, 'b'});
  ASSERT_TRUE(printed_after) << printed_after.error();
  // The refused ticket never reached the printer; the one after the server came back did.
  const auto received = testenv::wait_for_received(testenv::DEFAULT_QUEUE, number);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, (std::vector<std::uint8_t>{0x1B, 0x40, 'b'}));
  EXPECT_EQ(run_tool("list").status, 0);
}

}  // namespace
