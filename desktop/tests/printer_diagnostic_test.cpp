#include "printer_diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing_test_support.h"
#include "spooler/fake_spooler.h"

namespace korvalis {
namespace {

using spooler::FakeSpooler;
using Step = FakeSpooler::Step;
using testing::StubPage;

const std::string N1 =
    "Windows considère cette imprimante hors ligne. Vérifiez le câble et désactivez « Utiliser "
    "l'imprimante hors connexion ».";
const std::string N4 = "Cette imprimante n'apparaît plus dans Windows. Sélectionnez-la à nouveau.";

std::string n2(int jobs) {
  return std::to_string(jobs) + " travail(aux) sont présents dans la file d'attente.";
}
std::string n3(const std::string& port) {
  return "Le port « " + port + " » écrit dans un fichier, pas vers une imprimante physique.";
}

class PrinterDiagnosticTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(fake.printers_opened(), 0u); }

  PrinterDiagnostic diagnose(std::string name) {
    auto diagnostic = printer_diagnostic(fake, page.calling(), std::move(name));
    EXPECT_TRUE(diagnostic) << diagnostic.error();
    return diagnostic ? *diagnostic : PrinterDiagnostic{};
  }

  PrinterDiagnostic not_found(std::string name, std::vector<std::string> known) {
    PrinterDiagnostic expected;
    expected.printer_name = std::move(name);
    expected.found_in_list = false;
    expected.known_printers = std::move(known);
    expected.status = "Introuvable";
    expected.notes = {N4};
    return expected;
  }

  FakeSpooler fake;
  StubPage page;
};

TEST_F(PrinterDiagnosticTest, NotFoundCases) {
  struct Case {
    const char* what;
    std::vector<std::string> printers;
    std::string requested;
    std::vector<std::string> known;
  };
  const Case cases[] = {
      {"no printer at all", {}, "Caisse", {}},
      {"letter case differs", {"CAISSE", "Cuisine"}, "Caisse", {"CAISSE", "Cuisine"}},
      {"trailing space", {"Caisse"}, "Caisse ", {"Caisse"}},
      {"empty name", {"Caisse"}, "", {"Caisse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeSpooler();
    for (const auto& name : c.printers) fake.add_printer(name);
    EXPECT_EQ(diagnose(c.requested), not_found(c.requested, c.known));
  }
}

TEST_F(PrinterDiagnosticTest, FoundReadyPrinterHasNoNotes) {
  fake.add_printer("Caisse", 0, 0, "USB001", "Pilote ticket");
  PrinterDiagnostic expected;
  expected.printer_name = "Caisse";
  expected.found_in_list = true;
  expected.known_printers = {"Caisse"};
  expected.port = "USB001";
  expected.driver = "Pilote ticket";
  expected.status = "Prête";
  expected.work_offline = false;
  expected.queued_jobs = 0;
  EXPECT_EQ(diagnose("Caisse"), expected);
}

TEST_F(PrinterDiagnosticTest, NotesComeInOrder) {
  struct Case {
    const char* what;
    std::uint32_t status;
    std::uint32_t jobs;
    std::string port;
    std::string expected_status;
    bool offline;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"offline, jammed, 3 jobs, file port",
       0x00000088,
       3,
       "FILE:",
       "Hors ligne, Bourrage papier",
       true,
       {N1, n2(3), n3("FILE:")}},
      {"one job", 0, 1, "USB001", "Prête", false, {n2(1)}},
      {"large count without grouping", 0, 1234567, "USB001", "Prête", false, {n2(1234567)}},
      {"paused but online", 0x00000001, 0, "USB001", "En pause", false, {}},
      {"offline alone", 0x00000080, 0, "LPT1:", "Hors ligne", true, {N1}},
      {"server offline bit is not offline", 0x02000000, 0, "USB001", "Prête", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeSpooler();
    fake.add_printer("Caisse", c.status, c.jobs, c.port);
    const auto diagnostic = diagnose("Caisse");
    EXPECT_TRUE(diagnostic.found_in_list);
    EXPECT_EQ(diagnostic.status, c.expected_status);
    EXPECT_EQ(diagnostic.work_offline, c.offline);
    EXPECT_EQ(diagnostic.queued_jobs, c.jobs);
    EXPECT_EQ(diagnostic.notes, c.notes);
  }
}

TEST_F(PrinterDiagnosticTest, FilePortTest) {
  struct Case {
    std::string port;
    bool file;
  };
  const Case cases[] = {
      {"FILE:", true},       {"file:", true},       {"FILE", true},
      {"File:x", true},      {"FIL", false},        {"PORTPROMPT:", true},
      {"portprompt:", true}, {"PORTPROMPT", true},  {"PORTPROMP", false},
      {"LPT1:", false},      {"ticket.prn", false}, {"C:\\ticket.file", false},
      {" FILE:", false},     {"", false},           {"ﬁle:", false},
      {"fİLE:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(is_file_port(c.port), c.file);
    fake = FakeSpooler();
    fake.add_printer("Caisse", 0, 0, c.port);
    const auto notes = diagnose("Caisse").notes;
    EXPECT_EQ(notes, c.file ? std::vector<std::string>{n3(c.port)} : std::vector<std::string>{});
  }
}

TEST_F(PrinterDiagnosticTest, DuplicateNamesDescribeTheFirstAndListBoth) {
  fake.add_printer("Zèbre", 0, 0, "USB009");
  fake.add_printer("Caisse", 0, 0, "USB001");
  fake.add_printer("Caisse", 0x80, 5, "FILE:");
  fake.add_printer("alpha");
  const auto diagnostic = diagnose("Caisse");
  EXPECT_EQ(diagnostic.port, "USB001");
  EXPECT_TRUE(diagnostic.notes.empty());
  // The spooler's order, not the listing's.
  EXPECT_EQ(diagnostic.known_printers,
            (std::vector<std::string>{"Zèbre", "Caisse", "Caisse", "alpha"}));
}

TEST_F(PrinterDiagnosticTest, EnumerationFailureFailsTheCommand) {
  fake.add_printer("Caisse");
  fake.fail(Step::printers, {5, "0x80070005"});
  auto diagnostic = printer_diagnostic(fake, page.calling(), "Caisse");
  ASSERT_FALSE(diagnostic);
  EXPECT_EQ(diagnostic.error(), "Impossible de lire les imprimantes Windows : 0x80070005");
}

TEST_F(PrinterDiagnosticTest, GuardRefusalComesBeforeAnySpoolerCall) {
  StubPage other_window(testing::trusted_address(), "secondary");
  auto diagnostic = printer_diagnostic(fake, other_window.calling(), "Caisse");
  ASSERT_FALSE(diagnostic);
  EXPECT_EQ(diagnostic.error(), "Accès à l'impression Windows refusé pour cette fenêtre.");
  EXPECT_TRUE(fake.calls().empty());
}

TEST(PrinterDiagnosticJson, KeysInRecordOrderWithNulls) {
  PrinterDiagnostic missing;
  missing.printer_name = "Caisse";
  missing.status = "Introuvable";
  missing.notes = {N4};
  EXPECT_EQ(nlohmann::ordered_json(missing).dump(),
            R"({"printerName":"Caisse","spoolerRunning":true,"foundInList":false,)"
            R"("knownPrinters":[],"port":"","driver":"","status":"Introuvable",)"
            R"("workOffline":null,"queuedJobs":null,"notes":[")" +
                N4 + R"("]})");

  PrinterDiagnostic found;
  found.printer_name = "Caisse";
  found.found_in_list = true;
  found.known_printers = {"Caisse", "Cuisine"};
  found.port = "USB001";
  found.driver = "Pilote";
  found.status = "Prête";
  found.work_offline = false;
  found.queued_jobs = 4294967295u;
  EXPECT_EQ(nlohmann::ordered_json(found).dump(),
            R"({"printerName":"Caisse","spoolerRunning":true,"foundInList":true,)"
            R"("knownPrinters":["Caisse","Cuisine"],"port":"USB001","driver":"Pilote",)"
            R"("status":"Prête","workOffline":false,"queuedJobs":4294967295,"notes":[]})");
}

}  // namespace
}  // namespace korvalis
