#include "spooler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spooler/fake_spooler.h"

namespace korvalis {
namespace {

using spooler::FakeSpooler;
using spooler::Failure;
using Step = FakeSpooler::Step;

class SpoolerLayer : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(fake.open_printers(), 0u); }

  FakeSpooler fake;
};

// --- enumerate_printers ---------------------------------------------------------------

TEST_F(SpoolerLayer, FailureToListIsTheReadMessageWithTheSpoolersText) {
  const Failure failures[] = {
      {1722, "Le serveur RPC n'est pas disponible. (0x800706BA)"},
      {5, "0x80070005"},
      {0x0502, "Host is down (IPP status 0x0502)"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.text);
    FakeSpooler local;
    local.add_printer("Caisse");
    local.fail(Step::printers, failure);
    auto printers = enumerate_printers(local);
    ASSERT_FALSE(printers);
    EXPECT_EQ(printers.error(), "Impossible de lire les imprimantes Windows : " + failure.text);
  }
}

TEST_F(SpoolerLayer, NamelessPrintersAreLeftOutAndTheOthersKeepTheSpoolersOrder) {
  fake.add_printer("Zèbre", 0, 1);
  fake.add_printer("", 0, 2);
  fake.add_printer("Caisse", 0x81, 3, "FILE:", "Pilote");
  fake.add_printer("", 0, 4);
  fake.add_printer("Caisse", 0, 5);  // reported twice: both stay
  auto printers = enumerate_printers(fake);
  ASSERT_TRUE(printers);
  std::vector<std::uint32_t> jobs;
  for (const auto& printer : *printers) jobs.push_back(printer.job_count);
  EXPECT_EQ(jobs, (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ((*printers)[1], fake.listed()[2]);  // every member as the spooler gave it
  EXPECT_EQ(fake.steps(), std::vector<Step>{Step::printers});
}

// --- find_printer ---------------------------------------------------------------------

TEST_F(SpoolerLayer, FindMatchesTheExactNameOnly) {
  fake.add_printer("Caisse", 0, 1);
  fake.add_printer("Caisse", 0, 2);  // reported twice: the first one counts
  fake.add_printer("Cuisine", 0, 3);
  struct Case {
    std::string name;
    std::uint32_t jobs;  // 0: not found
  };
  const Case cases[] = {
      {"Caisse", 1},  {"Cuisine", 3}, {"caisse", 0}, {"CAISSE", 0},
      {"Caisse ", 0}, {" Caisse", 0}, {"Cais", 0},   {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("«" + c.name + "»");
    auto found = find_printer(fake, c.name);
    if (c.jobs != 0) {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->job_count, c.jobs);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error(),
                "L'imprimante « " + c.name + " » est introuvable. Sélectionnez-la à nouveau.");
    }
  }
  EXPECT_EQ(fake.count(Step::open), 0u);
}

TEST_F(SpoolerLayer, FindPassesTheEnumerationFailureOn) {
  fake.add_printer("Caisse");
  fake.fail(Step::printers, {1722, "Le serveur RPC n'est pas disponible. (0x800706BA)"});
  auto found = find_printer(fake, "Caisse");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(),
            "Impossible de lire les imprimantes Windows : Le serveur RPC n'est pas disponible. "
            "(0x800706BA)");
}

// --- open_printer ---------------------------------------------------------------------

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(SpoolerLayer, NameCheckRefusesBeforeAnySpoolerCall) {
  struct Case {
    const char* what;
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"three spaces", "   ", false},
      {"no-break spaces only", "\u00A0\u00A0", false},
      {"tab and ideographic space", "\t\u3000", false},
      {"260 units", repeat("a", 260), true},
      {"261 units", repeat("a", 261), false},
      {"130 astral characters (260 units)", repeat("𝄞", 130), true},
      {"131 astral characters (262 units)", repeat("𝄞", 131), false},
      {"259 units and one astral character", repeat("a", 259) + "𝄞", false},
      {"leading space", " Caisse", true},
      {"zero-width space is not white space", "\u200B", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSpooler local;
    local.add_printer(c.name);
    {
      auto opened = open_printer(local, c.name);
      if (c.valid) {
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_NE(local.last(Step::open), nullptr);
        EXPECT_EQ(local.last(Step::open)->name, c.name);
      } else {
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), "Nom d'imprimante invalide.");
        EXPECT_TRUE(local.calls().empty());
      }
    }
    EXPECT_EQ(local.open_printers(), 0u);
  }
}

TEST_F(SpoolerLayer, OpenFailureNamesThePrinterAndAppendsTheSpoolersText) {
  auto opened = open_printer(fake, "Caisse");  // not listed: the fake refuses
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(),
            "Impossible d'ouvrir l'imprimante « Caisse » : Le nom de l'imprimante n'est pas "
            "valide. (0x80070709)");
  EXPECT_EQ(fake.printers_opened(), 0u);
}

TEST_F(SpoolerLayer, PrinterIsClosedExactlyOnceWhenItGoesOutOfScope) {
  fake.add_printer("Caisse");
  {
    auto opened = open_printer(fake, "Caisse");
    ASSERT_TRUE(opened);
    auto moved = std::move(opened).value();
    EXPECT_EQ(fake.open_printers(), 1u);
    EXPECT_EQ(fake.count(Step::close), 0u);
  }
  EXPECT_EQ(fake.count(Step::close), 1u);
  EXPECT_EQ(fake.last(Step::close)->printer, fake.last(Step::open)->printer);
}

TEST(WithFailure, AppendsTheSpoolersTextAfterAColon) {
  EXPECT_EQ(with_failure("Impossible", {5, "Accès refusé. (os error 5)"}),
            "Impossible : Accès refusé. (os error 5)");
  EXPECT_EQ(with_failure("Impossible", {5, ""}), "Impossible : ");
}

}  // namespace
}  // namespace korvalis
