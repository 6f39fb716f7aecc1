#include "clear_print_queue.h"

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

class ClearPrintQueue : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(fake.open_printers(), 0u); }

  FakeSpooler fake;
  StubPage page;
};

TEST_F(ClearPrintQueue, PurgesAndAnswersTheCountSeenBeforeThePurge) {
  for (std::uint32_t jobs : {0u, 3u}) {
    SCOPED_TRACE(jobs);
    fake = FakeSpooler();
    fake.add_printer("Autre", 0, 9);
    fake.add_printer("Caisse", 0, jobs);
    auto count = clear_print_queue(fake, page.calling(), "Caisse");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, jobs);
    EXPECT_EQ(fake.steps(),
              (std::vector<Step>{Step::printers, Step::open, Step::purge, Step::close}));
    EXPECT_EQ(fake.last(Step::open)->name, "Caisse");
    EXPECT_EQ(fake.last(Step::purge)->printer, fake.last(Step::open)->printer);
    EXPECT_EQ(fake.last(Step::close)->printer, fake.last(Step::open)->printer);
    EXPECT_EQ(fake.listed()[1].job_count, 0u);
    EXPECT_EQ(fake.listed()[0].job_count, 9u);
  }
}

TEST_F(ClearPrintQueue, FailuresBeforeThePurge) {
  struct Case {
    const char* what;
    std::vector<std::string> printers;
    std::string name;
    std::string expected;
    std::vector<Step> steps;
  };
  const std::vector<Step> lookup{Step::printers};
  const Case cases[] = {
      {"empty name: the lookup answers first, « and » two spaces apart",
       {"Caisse"},
       "",
       "L'imprimante «  » est introuvable. Sélectionnez-la à nouveau.",
       lookup},
      {"letter case differs",
       {"Caisse"},
       "caisse",
       "L'imprimante « caisse » est introuvable. Sélectionnez-la à nouveau.",
       lookup},
      {"listed blank name fails the name check",
       {"   "},
       "   ",
       "Nom d'imprimante invalide.",
       lookup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeSpooler();
    for (const auto& name : c.printers) fake.add_printer(name);
    auto count = clear_print_queue(fake, page.calling(), c.name);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error(), c.expected);
    EXPECT_EQ(fake.steps(), c.steps);
  }
}

TEST_F(ClearPrintQueue, OpenFailureIsPassedOn) {
  fake.add_printer("Caisse");
  fake.fail(Step::open, {5, "Accès refusé. (0x80070005)"});
  auto count = clear_print_queue(fake, page.calling(), "Caisse");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(),
            "Impossible d'ouvrir l'imprimante « Caisse » : Accès refusé. (0x80070005)");
  EXPECT_EQ(fake.count(Step::purge), 0u);
  EXPECT_EQ(fake.count(Step::close), 0u);
}

TEST_F(ClearPrintQueue, RefusedPurgeCarriesTheSpoolersText) {
  fake.add_printer("Caisse", 0, 2);
  fake.fail(Step::purge, {5, "Accès refusé. (0x80070005)"});
  auto count = clear_print_queue(fake, page.calling(), "Caisse");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(),
            "Impossible de vider la file d'attente de « Caisse » : Accès refusé. (0x80070005)");
  EXPECT_EQ(fake.steps(),
            (std::vector<Step>{Step::printers, Step::open, Step::purge, Step::close}));
  EXPECT_EQ(fake.listed()[0].job_count, 2u);
}

TEST_F(ClearPrintQueue, GuardRefusalComesBeforeAnySpoolerCall) {
  fake.add_printer("Caisse", 0, 4);
  StubPage login(testing::trusted_address("/login"));
  auto count = clear_print_queue(fake, login.calling(), "Caisse");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(), "Accès à l'impression Windows refusé pour cette adresse.");
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(fake.listed()[0].job_count, 4u);
}

}  // namespace
}  // namespace korvalis
