#include "print_raw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "printing_test_support.h"
#include "spooler/fake_spooler.h"

namespace korvalis {
namespace {

using spooler::FakeSpooler;
using spooler::Failure;
using Step = FakeSpooler::Step;
using testing::StubPage;
using Bytes = std::vector<std::uint8_t>;
using Steps = std::vector<Step>;

const Steps LOOKUP_AND_OPEN{Step::printers, Step::open};
const Failure ACCESS_DENIED{5, "Accès refusé. (os error 5)"};

Steps then(Steps head, const Steps& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class PrintRaw : public ::testing::Test {
 protected:
  void SetUp() override { fake.add_printer("Caisse"); }
  void TearDown() override {
    EXPECT_EQ(fake.open_printers(), 0u);
    EXPECT_EQ(fake.open_jobs(), 0u);
  }

  base::Result<void, std::string> print(std::string name, Bytes ticket) {
    return print_raw(fake, page.calling(), std::move(name), std::move(ticket));
  }

  FakeSpooler fake;
  StubPage page;
};

TEST_F(PrintRaw, OneRawDocumentOfOnePage) {
  const Bytes ticket{0x1B, 0x40, 'O', 'k', 0x00, 0xFF, 0x0A};
  auto printed = print("Caisse", ticket);
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(fake.steps(), then(LOOKUP_AND_OPEN, {Step::start_job, Step::start_page, Step::write,
                                                 Step::end_job, Step::close}));
  EXPECT_EQ(fake.last(Step::open)->name, "Caisse");
  EXPECT_EQ(fake.last(Step::start_job)->name, "Korvalis ticket");
  EXPECT_EQ(fake.last(Step::write)->size, ticket.size());
  EXPECT_EQ(fake.written_bytes(), ticket);  // no header, terminator or conversion
  const auto printer = fake.last(Step::open)->printer;
  for (auto step : {Step::start_job, Step::start_page, Step::write, Step::end_job, Step::close}) {
    EXPECT_EQ(fake.last(step)->printer, printer);
  }
}

TEST_F(PrintRaw, TicketReachesTheSpoolerWithoutACopy) {
  Bytes ticket(MAX_TICKET_BYTES);
  for (std::size_t i = 0; i < ticket.size(); ++i) ticket[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes expected = ticket;
  const void* const decoded_at = ticket.data();
  auto printed = print("Caisse", std::move(ticket));
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(fake.count(Step::write), 1u);  // one call, never split
  EXPECT_EQ(fake.last(Step::write)->buffer, decoded_at);
  EXPECT_EQ(fake.last(Step::write)->size, MAX_TICKET_BYTES);
  EXPECT_EQ(fake.written_bytes(), expected);
}

TEST_F(PrintRaw, SizeChecksComeBeforeTheLookup) {
  struct Case {
    const char* what;
    std::string name;
    std::size_t size;
    std::string expected;
  };
  const std::string empty = "Le ticket à imprimer est vide.";
  const std::string too_big = "Le ticket dépasse la taille maximale autorisée (2 Mo).";
  const Case cases[] = {
      {"empty ticket", "Caisse", 0, empty},
      {"empty ticket, unknown printer", "Inconnue", 0, empty},
      {"empty ticket, empty name", "", 0, empty},
      {"one byte over 2 MiB", "Caisse", MAX_TICKET_BYTES + 1, too_big},
      {"oversized, unknown printer", "Inconnue", MAX_TICKET_BYTES + 1, too_big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.clear_calls();
    auto printed = print(c.name, Bytes(c.size, 0x41));
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), c.expected);
    EXPECT_TRUE(fake.calls().empty());
  }
}

TEST_F(PrintRaw, FailuresBeforeTheDocument) {
  struct Case {
    const char* what;
    std::vector<std::string> more_printers;
    std::string name;
    std::optional<Step> failing;
    std::string expected;
    Steps steps;
  };
  const Steps lookup{Step::printers};
  const Case cases[] = {
      {"empty name",
       {},
       "",
       std::nullopt,
       "L'imprimante «  » est introuvable. Sélectionnez-la à nouveau.",
       lookup},
      {"letter case differs",
       {},
       "CAISSE",
       std::nullopt,
       "L'imprimante « CAISSE » est introuvable. Sélectionnez-la à nouveau.",
       lookup},
      {"listed name that is only spaces",
       {"  "},
       "  ",
       std::nullopt,
       "Nom d'imprimante invalide.",
       lookup},
      {"listed name of 261 units",
       {std::string(261, 'x')},
       std::string(261, 'x'),
       std::nullopt,
       "Nom d'imprimante invalide.",
       lookup},
      {"enumeration fails",
       {},
       "Caisse",
       Step::printers,
       "Impossible de lire les imprimantes Windows : 0x80070005",
       lookup},
      {"open fails",
       {},
       "Caisse",
       Step::open,
       "Impossible d'ouvrir l'imprimante « Caisse » : 0x80070005",
       LOOKUP_AND_OPEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeSpooler();
    fake.add_printer("Caisse");
    for (const auto& name : c.more_printers) fake.add_printer(name);
    if (c.failing) fake.fail(*c.failing, {5, "0x80070005"});
    auto printed = print(c.name, Bytes{0x41});
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), c.expected);
    EXPECT_EQ(fake.steps(), c.steps);
    EXPECT_EQ(fake.count(Step::start_job), 0u);
  }
}

TEST_F(PrintRaw, FailuresInsideTheJobLeaveThroughItsEnd) {
  struct Case {
    const char* what;
    Step failing;
    std::string expected;
    Steps after_open;
  };
  const Case cases[] = {
      {"job refused: nothing to end",
       Step::start_job,
       "Windows a refusé le travail d'impression : Accès refusé. (os error 5)",
       {Step::start_job, Step::close}},
      {"page refused: the job ends",
       Step::start_page,
       "Impossible de démarrer la page : Accès refusé. (os error 5)",
       {Step::start_job, Step::start_page, Step::end_job, Step::close}},
      {"write fails: the job ends",
       Step::write,
       "L'envoi à l'imprimante a échoué : Accès refusé. (os error 5)",
       {Step::start_job, Step::start_page, Step::write, Step::end_job, Step::close}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.clear_calls();
    fake.fail(c.failing, ACCESS_DENIED);
    auto printed = print("Caisse", Bytes{1, 2, 3});
    fake.succeed(c.failing);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), c.expected);
    EXPECT_EQ(fake.steps(), then(LOOKUP_AND_OPEN, c.after_open));
  }
}

TEST_F(PrintRaw, ShortWriteIsReportedAndTheJobEnds) {
  fake.report_short_write(2);
  auto printed = print("Caisse", Bytes{1, 2, 3, 4, 5});
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Envoi incomplet : 2/5 octets transmis.");
  EXPECT_EQ(fake.steps(), then(LOOKUP_AND_OPEN, {Step::start_job, Step::start_page, Step::write,
                                                 Step::end_job, Step::close}));
}

TEST_F(PrintRaw, ShortWriteCountsAreInPlainDecimal) {
  fake.report_short_write(0);
  auto printed = print("Caisse", Bytes(MAX_TICKET_BYTES, 0));
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Envoi incomplet : 0/2097152 octets transmis.");
}

TEST_F(PrintRaw, EachFailureOfTheJobCarriesTheSpoolersOwnText) {
  const Failure failures[] = {
      {29, "Le système ne peut pas écrire sur le périphérique. (os error 29)"},
      {0x0504, "Printer not responding (IPP status 0x0504)"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.text);
    fake.fail(Step::write, failure);
    auto printed = print("Caisse", Bytes{9, 8, 7});
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), "L'envoi à l'imprimante a échoué : " + failure.text);
  }
}

TEST_F(PrintRaw, SeparateCallsMakeSeparateJobs) {
  ASSERT_TRUE(print("Caisse", Bytes{1}));
  ASSERT_TRUE(print("Caisse", Bytes{2}));
  EXPECT_EQ(fake.count(Step::start_job), 2u);
  EXPECT_EQ(fake.printers_opened(), 2u);
  EXPECT_EQ(fake.written_bytes(), (Bytes{1, 2}));
}

TEST_F(PrintRaw, GuardRefusalComesFirst) {
  StubPage elsewhere("https://example.org/app/");
  auto printed = print_raw(fake, elsewhere.calling(), "Caisse", Bytes{});
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Accès à l'impression Windows refusé pour cette adresse.");
  EXPECT_TRUE(fake.calls().empty());
}

}  // namespace
}  // namespace korvalis
