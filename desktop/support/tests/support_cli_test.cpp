// The support tool's command line on the scripted spooler: which body each command
// reaches, how answers and failures are printed, the exit statuses, the ticket file limit
// and the built-in test ticket.

#include "support_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "print_raw.h"
#include "spooler/fake_spooler.h"
#include "test_ticket.h"

namespace {

using korvalis::support::run_support;
using spooler::FakeSpooler;

struct Outcome {
  int status;
  std::string out, err;
};

class SupportCli : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.add_printer("Caisse", 0, 2);
    fake.add_printer("Cuisine", 0x1, 0);
    fake.set_default_printer("Cuisine");
    folder = std::filesystem::temp_directory_path() /
             ("korvalis-support-test-" +
              std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = run_support(args, fake, out, err);
    return {status, out.str(), err.str()};
  }

  std::string file_of(std::size_t size, const std::string& name = "ticket.bin") {
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary) << std::string(size, '\x1B');
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
  }

  FakeSpooler fake;
  std::filesystem::path folder;
};

TEST_F(SupportCli, UsageErrorsExitWithTwoAndTouchNoSpooler) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"lister"},
      {"list", "Caisse"},
      {"diagnose"},
      {"diagnose", "Caisse", "Cuisine"},
      {"purge"},
      {"print", "Caisse"},
      {"print", "Caisse", "a", "b"},
      {"test-ticket"},
      {"LIST"},
  };
  for (const auto& args : cases) {
    const Outcome result = run(args);
    EXPECT_EQ(result.status, korvalis::support::EXIT_USAGE) << ::testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("Utilisation : korvalis-support list "))
        << result.err;
    EXPECT_NE(result.err.find("imprime un ticket d'essai sur NOM\n"), std::string::npos);
  }
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(SupportCli, AnswersAreCompactJsonOnStdout) {
  const Outcome list = run({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out,
            "[{\"name\":\"Cuisine\",\"displayName\":\"Cuisine\",\"description\":\"\","
            "\"status\":\"En pause\",\"isDefault\":true},"
            "{\"name\":\"Caisse\",\"displayName\":\"Caisse\",\"description\":\"\","
            "\"status\":\"Prête\",\"isDefault\":false}]\n");

  const Outcome diagnose = run({"diagnose", "Inconnue"});
  EXPECT_EQ(diagnose.status, 0);
  EXPECT_EQ(diagnose.out,
            "{\"printerName\":\"Inconnue\",\"spoolerRunning\":true,\"foundInList\":false,"
            "\"knownPrinters\":[\"Caisse\",\"Cuisine\"],\"port\":\"\",\"driver\":\"\","
            "\"status\":\"Introuvable\",\"workOffline\":null,\"queuedJobs\":null,"
            "\"notes\":[\"Cette imprimante n'apparaît plus dans Windows. Sélectionnez-la à "
            "nouveau.\"]}\n");

  const Outcome purge = run({"purge", "Caisse"});
  EXPECT_EQ(purge.status, 0);
  EXPECT_EQ(purge.out, "2\n");
  EXPECT_EQ(fake.count(FakeSpooler::Step::purge), 1u);
}

TEST_F(SupportCli, FailuresPrintTheFrenchMessageOnStderr) {
  const Outcome purge = run({"purge", "caisse"});
  EXPECT_EQ(purge.status, korvalis::support::EXIT_COMMAND_FAILED);
  EXPECT_EQ(purge.out, "");
  EXPECT_EQ(purge.err, "L'imprimante « caisse » est introuvable. Sélectionnez-la à nouveau.\n");

  const Outcome print = run({"print", "Caisse", file_of(0)});
  EXPECT_EQ(print.status, korvalis::support::EXIT_COMMAND_FAILED);
  EXPECT_EQ(print.err, "Le ticket à imprimer est vide.\n");
}

TEST_F(SupportCli, PrintSendsTheFileAndRefusesOneOverTheLimit) {
  const Outcome largest = run({"print", "Caisse", file_of(korvalis::MAX_TICKET_BYTES)});
  EXPECT_EQ(largest.status, 0) << largest.err;
  EXPECT_EQ(largest.out, "true\n");
  EXPECT_EQ(fake.written_bytes(), std::vector<std::uint8_t>(korvalis::MAX_TICKET_BYTES, 0x1B));

  fake.clear_calls();
  const Outcome larger =
      run({"print", "Caisse", file_of(korvalis::MAX_TICKET_BYTES + 4096, "big.bin")});
  EXPECT_EQ(larger.status, korvalis::support::EXIT_COMMAND_FAILED);
  EXPECT_EQ(larger.err, "Le ticket dépasse la taille maximale autorisée (2 Mo).\n");
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(SupportCli, UnreadableFileIsACommandFailure) {
  const auto missing = (folder / "absent.bin").u8string();
  const Outcome result = run({"print", "Caisse", std::string(missing.begin(), missing.end())});
  EXPECT_EQ(result.status, korvalis::support::EXIT_COMMAND_FAILED);
  EXPECT_EQ(result.err.rfind("Impossible de lire le fichier « ", 0), 0u) << result.err;
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(SupportCli, TestTicketGoesToTheNamedPrinter) {
  const Outcome result = run({"test-ticket", "Caisse"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "true\n");
  EXPECT_EQ(fake.written_bytes(), korvalis::support::test_ticket("Caisse"));
}

TEST(TestTicket, ResetsSelectsPc858AndCuts) {
  const auto ticket = korvalis::support::test_ticket("Caisse");
  ASSERT_GT(ticket.size(), 11u);
  EXPECT_EQ(std::vector<std::uint8_t>(ticket.begin(), ticket.begin() + 5),
            (std::vector<std::uint8_t>{0x1B, '@', 0x1B, 't', 19}));
  EXPECT_EQ(std::vector<std::uint8_t>(ticket.end() - 6, ticket.end()),
            (std::vector<std::uint8_t>{0x1B, 'd', 4, 0x1D, 'V', 0}));
  // No UTF-8 lead byte may slip through: every accent is one PC858 byte.
  for (std::uint8_t byte : ticket) EXPECT_TRUE(byte < 0xC3 || byte == 0xD5) << int{byte};
}

TEST(TestTicket, EncodesFrenchTextInPc858) {
  using korvalis::support::to_pc858;
  const std::pair<std::string, std::vector<std::uint8_t>> cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"é è ê à ç", {0x82, ' ', 0x8A, ' ', 0x88, ' ', 0x85, ' ', 0x87}},
      {"É À È Ç Ô", {0x90, ' ', 0xB7, ' ', 0xD4, ' ', 0x80, ' ', 0xE2}},
      {"12,50 €", {'1', '2', ',', '5', '0', ' ', 0xD5}},
      {"« ° »", {0xAE, ' ', 0xF8, ' ', 0xAF}},
      // Outside the code page, control characters and broken UTF-8: one '?' each.
      {"œ→", {'?', '?'}},
      {"a\nb\x1B", {'a', '?', 'b', '?'}},
      {"\xC3", {'?'}},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(to_pc858(text), bytes) << text;
}

TEST_F(SupportCli, PreviewWithoutATicketIsAUsageError) { EXPECT_EQ(run({"preview"}).status, 2); }

#ifdef _WIN32
TEST_F(SupportCli, PreviewIsALinuxFeatureOnWindows) {
  const auto outcome = run({"preview", file_of(10)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("Linux"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out, "");
}
#else
std::string utf8(const std::filesystem::path& path) {
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

TEST_F(SupportCli, PreviewOptionsItDoesNotKnowAreUsageErrors) {
  EXPECT_EQ(run({"preview", "a.bin", "--paper", "70"}).status, 2);
  EXPECT_EQ(run({"preview", "a.bin", "--colour"}).status, 2);
  EXPECT_EQ(run({"preview", "a.bin", "b.bin"}).status, 2);
}

TEST_F(SupportCli, PreviewDrawsTheTicketAndPrintsItsTextAndEvents) {
  // The built-in test ticket, as a till would send it.
  const auto ticket = korvalis::support::test_ticket("Caisse");
  const auto path = folder / "test ticket.bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(ticket.data()),
             static_cast<std::streamsize>(ticket.size()));
  const auto outcome = run({"preview", utf8(path), "--paper", "58"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Imprimante : Caisse"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("coupe"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("(384 × "), std::string::npos) << outcome.out;
  EXPECT_TRUE(std::filesystem::exists(folder / "test ticket.png"));

  const auto named = folder / "aperçu.png";
  EXPECT_EQ(run({"preview", utf8(path), "--output", utf8(named)}).status, 0);
  EXPECT_GT(std::filesystem::file_size(named), 100u);
}

TEST_F(SupportCli, PreviewOfAMissingOrUnreadableTicketSaysWhy) {
  const auto missing = run({"preview", utf8(folder / "absent.bin")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Impossible de lire le fichier"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("absent.bin"), std::string::npos) << missing.err;
  const auto folder_given = run({"preview", utf8(folder)});
  EXPECT_EQ(folder_given.status, 1);
  EXPECT_NE(folder_given.err.find("Impossible de lire le fichier"), std::string::npos);
  const auto too_large = run({"preview", file_of(korvalis::MAX_TICKET_BYTES + 1)});
  EXPECT_EQ(too_large.status, 1);
  EXPECT_NE(too_large.err.find("taille maximale"), std::string::npos) << too_large.err;
  const auto text = folder / "text.bin";
  std::ofstream(text, std::ios::binary) << "Bonjour\n";
  const auto unwritable = run({"preview", utf8(text), "--output", utf8(folder / "no/such/x.png")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("Impossible d'écrire l'image"), std::string::npos);
}
#endif

TEST(TestTicket, NamesThePrinterOnItsOwnLine) {
  const auto ticket = korvalis::support::test_ticket("Bar\nÉté");
  const std::vector<std::uint8_t> line = {'I', 'm', 'p', 'r', 'i', 'm', 'a',  'n', 't',  'e', ' ',
                                          ':', ' ', 'B', 'a', 'r', '?', 0x90, 't', 0x82, '\n'};
  EXPECT_NE(std::search(ticket.begin(), ticket.end(), line.begin(), line.end()), ticket.end());
}

}  // namespace
