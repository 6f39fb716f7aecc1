/*
 * Checks how `list_printers` orders, marks and describes the printers that a fake spooler reports,
 * and which failures it passes on or swallows. The `ListPrinters` fixture pairs the fake with a
 * stub page whose `calling()` supplies the caller; a test fills the fake, runs the command, then
 * looks at the list, the error or the recorded calls. The remaining tests call the status,
 * description and JSON helpers directly, with no spooler.
 */
#include "list_printers.h"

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

class ListPrinters : public ::testing::Test {
 protected:
  void TearDown() override {
    // Runs after each test of the fixture, so the rule holds for the failure cases too.
    EXPECT_EQ(fake.printers_opened(), 0u);  // listing never opens a printer
  }

  // Reduces the list to its names and adds "*" to those marked as default, so one comparison
  // covers order and marking. A failed command is recorded and gives an empty list.
  std::vector<std::string> listed_names() {
    auto list = list_printers(fake, page.calling());
    EXPECT_TRUE(list) << list.error();
    std::vector<std::string> names;
    if (list) {
      for (const auto& info : *list) names.push_back(info.name + (info.is_default ? "*" : ""));
    }
    return names;
  }

  FakeSpooler fake;
  StubPage page;
};

using Names = std::vector<std::string>;

TEST_F(ListPrinters, DefaultFirstThenCaseInsensitiveNameOrderKeepingTies) {
  // "Alpha" is added before "alpha" and both have the same sort key, so they must stay in that
  // order. "HP" would come last by name and leads only because it is the default.
  for (auto name : {"beta", "Alpha", "HP", "alpha"}) fake.add_printer(name);
  fake.set_default_printer("HP");
  EXPECT_EQ(listed_names(), (Names{"HP*", "Alpha", "alpha", "beta"}));
}

TEST_F(ListPrinters, SortKeysAreFullUnicodeLowerCaseComparedAsBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> spooler_order;
    Names expected;
  };
  // Keys are compared as UTF-8 bytes: "é" starts with C3, above "z" at 7A, so "Éva" follows "zoé".
  // In the sigma rows the capital Σ at the end of a word must become ς (CF 82). Folded to σ (CF
  // 83) instead, the first of the two rows would come out reversed.
  const Case cases[] = {
      {"a prefix comes first", {"Caisse 2", "caisse"}, {"caisse", "Caisse 2"}},
      {"accented capitals fold like their small letters (and sort after ASCII)",
       {"Éva", "zoé", "éva", "Eva"},
       {"Eva", "zoé", "Éva", "éva"}},
      {"final sigma makes both spellings equal: spooler order kept",
       {"ΟΔΟΣ", "οδος"},
       {"ΟΔΟΣ", "οδος"}},
      {"and the other way round", {"οδος", "ΟΔΟΣ"}, {"οδος", "ΟΔΟΣ"}},
      {"duplicates both stay", {"B", "A", "B"}, {"A", "B", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the printers need clearing, since this test sets no default.
    fake.listed().clear();
    for (const auto& name : c.spooler_order) fake.add_printer(name);
    EXPECT_EQ(listed_names(), c.expected);
  }
}

TEST_F(ListPrinters, DefaultMarkingIsByteForByte) {
  struct Case {
    const char* what;
    std::optional<std::string> default_name;
    Names expected;
  };
  // Sorting ignores case but the default must match exactly: "hp" marks nothing although "HP" is
  // listed. Without a match, no printer moves to the front.
  const Case cases[] = {
      {"no default printer", std::nullopt, {"alpha", "HP", "Zebra"}},
      {"default not enumerated", "Burea", {"alpha", "HP", "Zebra"}},
      {"default differs in case", "hp", {"alpha", "HP", "Zebra"}},
      {"default with a trailing space", "HP ", {"alpha", "HP", "Zebra"}},
      {"default matches", "Zebra", {"Zebra*", "alpha", "HP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fake for each case, so neither the printers nor the default name of the previous one
    // remain.
    fake = FakeSpooler();
    for (auto name : {"Zebra", "HP", "alpha"}) fake.add_printer(name);
    fake.set_default_printer(c.default_name);
    EXPECT_EQ(listed_names(), c.expected);
  }
}

TEST_F(ListPrinters, DuplicatedDefaultNameMarksBoth) {
  for (auto name : {"A", "HP", "B", "HP"}) fake.add_printer(name);
  // Both entries equal the default name, so both are marked and both go ahead of "A".
  fake.set_default_printer("HP");
  EXPECT_EQ(listed_names(), (Names{"HP*", "HP*", "A", "B"}));
}

TEST_F(ListPrinters, FailingDefaultQueryIsSilent) {
  for (auto name : {"b", "HP", "a"}) fake.add_printer(name);
  fake.set_default_printer("HP");
  // The default name is set, yet the failing query must leave it unused: "HP" sorts last and
  // carries no mark. The single recorded call shows that the query is not tried again.
  fake.fail(Step::default_printer, {2, "0x80070002"});
  EXPECT_EQ(listed_names(), (Names{"a", "b", "HP"}));
  EXPECT_EQ(fake.count(Step::default_printer), 1u);
}

TEST_F(ListPrinters, EmptyDefaultNameMarksNoPrinter) {
  for (auto name : {"b", "a"}) fake.add_printer(name);
  fake.add_printer("");  // nameless: left out of the list altogether
  // The empty default equals the name of the nameless printer byte for byte. If that entry stayed
  // in the list and were matched, it would show up here as "*".
  fake.set_default_printer("");
  EXPECT_EQ(listed_names(), (Names{"a", "b"}));
}

TEST_F(ListPrinters, NoPrinterGivesAnEmptyList) {
  fake.set_default_printer("HP");
  auto list = list_printers(fake, page.calling());
  // No printers is a success with an empty list, not an error, even when a default name is known.
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

TEST_F(ListPrinters, OneEnumerationAndOneDefaultQuery) {
  for (auto name : {"a", "b"}) fake.add_printer(name);
  fake.set_default_printer("a");
  ASSERT_TRUE(list_printers(fake, page.calling()));
  // The exact list of steps fixes the order as well as the count: the default is asked for before
  // the enumeration.
  EXPECT_EQ(fake.steps(), (std::vector<Step>{Step::default_printer, Step::printers}));
}

TEST_F(ListPrinters, EnumerationFailureFailsTheCommand) {
  fake.add_printer("HP");
  fake.set_default_printer("HP");
  // Unlike a failing default query, a failing enumeration ends the command. The message takes over
  // the failure's text, not its number 5.
  fake.fail(Step::printers, {5, "0x80070005"});
  auto list = list_printers(fake, page.calling());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "Impossible de lire les imprimantes Windows : 0x80070005");
}

TEST_F(ListPrinters, GuardRefusalComesBeforeAnySpoolerCall) {
  fake.add_printer("HP");
  StubPage elsewhere("https://example.org/app/");
  auto list = list_printers(fake, elsewhere.calling());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "Accès à l'impression Windows refusé pour cette adresse.");
  // An empty call record shows that the address is checked first; a refusal after the enumeration
  // would give the same message.
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(ListPrinters, RecordsCarryDescriptionStatusAndName) {
  // 0x81 is 0x80 plus 0x01. The label for 0x01, "En pause", comes second because labels follow the
  // table, not the bit values. Port, driver and job count have no counterpart in the expected
  // record.
  fake.add_printer({.name = "Caisse",
                    .comment = "Ticket",
                    .location = "Comptoir",
                    .port = "USB001",
                    .driver = "Pilote",
                    .status_bits = 0x00000081,
                    .job_count = 2});
  auto list = list_printers(fake, page.calling());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  const PrinterInfo expected{.name = "Caisse",
                             .display_name = "Caisse",
                             .description = "Ticket · Comptoir",
                             .status = "Hors ligne, En pause",
                             .is_default = false};
  EXPECT_EQ(list->front(), expected);
}

TEST(PrinterStatusText, LabelsInTableOrder) {
  const std::string all =
      "Hors ligne, Erreur, Bourrage papier, Papier épuisé, Problème papier, Capot ouvert, "
      "Toner épuisé, Toner faible, Bac de sortie plein, Mémoire insuffisante, Intervention "
      "requise, Indisponible, Serveur inconnu, En pause, Suppression en attente, Alimentation "
      "manuelle, Page abandonnée, Impression, Traitement, Occupée, Initialisation, "
      "Communication active, En attente, Préchauffage, Économie d'énergie";
  struct Case {
    std::uint32_t bits;
    std::string expected;
  };
  // 0x01FFFFFF sets the low 25 bits, which all have labels, and 0xFE000000 the upper seven, which
  // have none. With all 32 bits set the text is therefore the same as for the low 25.
  const Case cases[] = {
      {0x00000000, "Prête"},
      {0x02000000, "Prête"},  // server offline: no label
      {0x04000000, "Prête"},  // driver update needed: no label
      {0xFE000000, "Prête"},
      {0x00000081, "Hors ligne, En pause"},
      {0x00000402, "Erreur, Impression"},
      {0x00000001, "En pause"},
      {0x01000000, "Économie d'énergie"},
      {0x00400010, "Papier épuisé, Capot ouvert"},
      {0x00002100, "Communication active, En attente"},
      {0x01FFFFFF, all},
      {0xFFFFFFFF, all},
  };
  for (const auto& c : cases) {
    // The trace prints the bits in decimal: 0x81 appears as 129.
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(printer_status_text(c.bits), c.expected);
  }
}

TEST(PrinterStatusText, EveryLabelledBitHasItsOwnLabel) {
  int labelled = 0;
  for (int shift = 0; shift < 32; ++shift) {
    // The unsigned 1 keeps the shift by 31 well defined. "Prête" is the text for no labelled bit
    // at all, so it marks a bit to skip.
    const auto text = printer_status_text(1u << shift);
    if (text != "Prête") {
      ++labelled;
      // A separator would mean that a single bit gave more than one label.
      EXPECT_EQ(text.find(", "), std::string::npos) << text;
    }
  }
  EXPECT_EQ(labelled, 25);
}

TEST(PrinterDescription, CommentAndLocation) {
  struct Case {
    std::string comment, location, expected;
  };
  // Only an empty string counts as absent. Blanks are neither trimmed nor dropped, so two single
  // spaces still get the separator between them.
  const Case cases[] = {
      {"", "", ""},
      {"Caisse", "", "Caisse"},
      {"", "Burea", "Burea"},
      {"Caisse", "Burea", "Caisse · Burea"},
      {" ", "", " "},
      {"", "  ", "  "},
      {" ", " ", "  ·  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printer_description(c.comment, c.location), c.expected)
        << "«" << c.comment << "» «" << c.location << "»";
  }
}

TEST(PrinterInfoJson, KeysInRecordOrder) {
  const std::vector<PrinterInfo> list{
      {.name = "HP",
       .display_name = "HP",
       .description = "Caisse · Burea",
       .status = "Prête",
       .is_default = true},
      {.name = "a\"b",
       .display_name = "a\"b",
       .description = "",
       .status = "En pause",
       .is_default = false},
  };
  // `ordered_json` keeps the keys in the order they were added, whereas plain `json` would sort
  // them and put "description" first. Accented letters stay as UTF-8, and the quote in the second
  // name is escaped.
  EXPECT_EQ(nlohmann::ordered_json(list).dump(),
            R"([{"name":"HP","displayName":"HP","description":"Caisse · Burea",)"
            R"("status":"Prête","isDefault":true},)"
            R"({"name":"a\"b","displayName":"a\"b","description":"","status":"En pause",)"
            R"("isDefault":false}])");
}

}  // namespace
}  // namespace korvalis
