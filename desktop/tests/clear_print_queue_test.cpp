#include "clear_print_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing_test_support.h"
#include "spooler/fake_spooler.h"

namespace korvalis {
namespace {

using spooler::FakeSpooler;
using spooler::MessageTable;
using Step = FakeSpooler::Step;
using testing::StubPage;

class ClearPrintQueue : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(fake.open_handles(), 0u); }

  FakeSpooler fake;
  StubPage page;
};

TEST_F(ClearPrintQueue, PurgesAndAnswersTheCountSeenBeforeThePurge) {
  for (std::uint32_t jobs : {0u, 3u}) {
    SCOPED_TRACE(jobs);
    fake = FakeSpooler();
    fake.add_printer(u"Autre", 0, 9);
    fake.add_printer(u"Caisse", 0, jobs);
    auto count = clear_print_queue(fake, page.calling(), "Caisse");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, jobs);
    EXPECT_EQ(fake.steps(), (std::vector<Step>{Step::enum_size_query, Step::enum_fill, Step::open,
                                               Step::purge, Step::close}));
    EXPECT_EQ(fake.last(Step::open)->name, u"Caisse");
    EXPECT_EQ(fake.last(Step::purge)->handle, fake.last(Step::open)->handle);
    EXPECT_EQ(fake.last(Step::close)->handle, fake.last(Step::open)->handle);
    EXPECT_EQ(fake.printers()[1].jobs, 0u);
    EXPECT_EQ(fake.printers()[0].jobs, 9u);
  }
}

TEST_F(ClearPrintQueue, FailuresBeforeThePurge) {
  struct Case {
    const char* what;
    std::vector<std::u16string> printers;
    std::string name;
    std::string expected;
    std::vector<Step> steps;
  };
  const std::vector<Step> lookup{Step::enum_size_query, Step::enum_fill};
  const Case cases[] = {
      {"empty name: the lookup answers first, « and » two spaces apart",
       {u"Caisse"},
       "",
       "L'imprimante «  » est introuvable. Sélectionnez-la à nouveau.",
       lookup},
      {"letter case differs",
       {u"Caisse"},
       "caisse",
       "L'imprimante « caisse » est introuvable. Sélectionnez-la à nouveau.",
       lookup},
      {"listed blank name fails the name check",
       {u"   "},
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
  fake.add_printer(u"Caisse");
  fake.fail(Step::open, spooler::error::access_denied);
  fake.set_message(MessageTable::system, 0x80070005, u"Accès refusé.\r\n");
  auto count = clear_print_queue(fake, page.calling(), "Caisse");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(),
            "Impossible d'ouvrir l'imprimante « Caisse » : Accès refusé. (0x80070005)");
  EXPECT_EQ(fake.count(Step::purge), 0u);
  EXPECT_EQ(fake.count(Step::close), 0u);
}

TEST_F(ClearPrintQueue, RefusedPurgeReadsTheErrorBeforeClosing) {
  fake.add_printer(u"Caisse", 0, 2);
  fake.fail(Step::purge, spooler::error::access_denied);
  fake.set_message(MessageTable::system, 0x80070005, u"Accès refusé.\r\n");
  auto count = clear_print_queue(fake, page.calling(), "Caisse");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(),
            "Impossible de vider la file d'attente de « Caisse » : Accès refusé. (0x80070005)");
  EXPECT_EQ(fake.steps(), (std::vector<Step>{Step::enum_size_query, Step::enum_fill, Step::open,
                                             Step::purge, Step::format_message, Step::close}));
}

TEST_F(ClearPrintQueue, FailedCloseAfterThePurgeChangesNothing) {
  fake.add_printer(u"Caisse", 0, 4);
  fake.fail(Step::close, spooler::error::invalid_handle);
  auto count = clear_print_queue(fake, page.calling(), "Caisse");
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 4u);
}

TEST_F(ClearPrintQueue, GuardRefusalComesBeforeAnySpoolerCall) {
  fake.add_printer(u"Caisse", 0, 4);
  StubPage login(testing::trusted_address("/login"));
  auto count = clear_print_queue(fake, login.calling(), "Caisse");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(), "Accès à l'impression Windows refusé pour cette adresse.");
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(fake.printers()[0].jobs, 4u);
}

}  // namespace
}  // namespace korvalis
