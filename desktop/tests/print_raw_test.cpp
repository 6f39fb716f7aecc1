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
using spooler::MessageTable;
using Step = FakeSpooler::Step;
using testing::StubPage;
using Bytes = std::vector<std::uint8_t>;
using Steps = std::vector<Step>;

const Steps LOOKUP_AND_OPEN{Step::enum_size_query, Step::enum_fill, Step::open};

Steps then(Steps head, const Steps& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class PrintRaw : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.add_printer(u"Caisse");
    fake.set_message(MessageTable::system, 5, u"Accès refusé.\r\n");
    fake.set_message(MessageTable::system, 29,
                     u"Le système ne peut pas écrire sur le périphérique.\r\n");
  }
  void TearDown() override { EXPECT_EQ(fake.open_handles(), 0u); }

  base::Result<bool, std::string> print(std::string name, Bytes ticket) {
    return print_raw(fake, page.calling(), std::move(name), std::move(ticket));
  }

  FakeSpooler fake;
  StubPage page;
};

TEST_F(PrintRaw, OneRawDocumentOfOnePage) {
  const Bytes ticket{0x1B, 0x40, 'O', 'k', 0x00, 0xFF, 0x0A};
  auto printed = print("Caisse", ticket);
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_TRUE(*printed);
  EXPECT_EQ(fake.steps(), then(LOOKUP_AND_OPEN, {Step::start_doc, Step::start_page, Step::write,
                                                 Step::end_page, Step::end_doc, Step::close}));
  const auto* doc = fake.last(Step::start_doc);
  EXPECT_EQ(doc->name, u"Korvalis ticket");
  EXPECT_EQ(doc->data_type, u"RAW");
  EXPECT_EQ(fake.last(Step::write)->size, ticket.size());
  EXPECT_EQ(fake.written_bytes(), ticket);  // no header, terminator or conversion
  const auto handle = fake.last(Step::open)->handle;
  for (auto step : {Step::start_doc, Step::start_page, Step::write, Step::end_page, Step::end_doc,
                    Step::close}) {
    EXPECT_EQ(fake.last(step)->handle, handle);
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
    std::vector<std::u16string> more_printers;
    std::string name;
    std::optional<Step> failing;
    std::string expected;
    Steps steps;
  };
  const Steps lookup{Step::enum_size_query, Step::enum_fill};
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
       {u"  "},
       "  ",
       std::nullopt,
       "Nom d'imprimante invalide.",
       lookup},
      {"listed name of 261 units",
       {std::u16string(261, u'x')},
       std::string(261, 'x'),
       std::nullopt,
       "Nom d'imprimante invalide.",
       lookup},
      {"enumeration fails",
       {},
       "Caisse",
       Step::enum_fill,
       "Impossible de lire les imprimantes Windows : 0x80070005",
       lookup},
      {"open fails",
       {},
       "Caisse",
       Step::open,
       "Impossible d'ouvrir l'imprimante « Caisse » : 0x80070005",
       then(LOOKUP_AND_OPEN, {Step::format_message})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakeSpooler();
    fake.add_printer(u"Caisse");
    for (const auto& name : c.more_printers) fake.add_printer(name);
    if (c.failing) fake.fail(*c.failing, spooler::error::access_denied);
    auto printed = print(c.name, Bytes{0x41});
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), c.expected);
    auto steps = fake.steps();
    std::erase(steps, Step::format_message);
    auto expected_steps = c.steps;
    std::erase(expected_steps, Step::format_message);
    EXPECT_EQ(steps, expected_steps);
    EXPECT_EQ(fake.count(Step::start_doc), 0u);
  }
}

TEST_F(PrintRaw, FailuresInsideTheDocumentLeaveThroughTheEndSteps) {
  struct Case {
    const char* what;
    Step failing;
    std::string expected;
    Steps after_open;
  };
  const Case cases[] = {
      {"StartDocPrinter refused: no end steps",
       Step::start_doc,
       "Windows a refusé le travail d'impression : Accès refusé. (os error 5)",
       {Step::start_doc, Step::format_message, Step::close}},
      {"StartPagePrinter fails: EndDoc but no EndPage",
       Step::start_page,
       "Impossible de démarrer la page : Accès refusé. (os error 5)",
       {Step::start_doc, Step::start_page, Step::format_message, Step::end_doc, Step::close}},
      {"WritePrinter fails: both end steps",
       Step::write,
       "L'envoi à l'imprimante a échoué : Accès refusé. (os error 5)",
       {Step::start_doc, Step::start_page, Step::write, Step::format_message, Step::end_page,
        Step::end_doc, Step::close}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.clear_calls();
    fake.fail(c.failing, spooler::error::access_denied);
    auto printed = print("Caisse", Bytes{1, 2, 3});
    fake.succeed(c.failing);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), c.expected);
    EXPECT_EQ(fake.steps(), then(LOOKUP_AND_OPEN, c.after_open));
  }
}

TEST_F(PrintRaw, ShortWriteIsReportedAfterTheEndSteps) {
  fake.report_short_write(2);
  auto printed = print("Caisse", Bytes{1, 2, 3, 4, 5});
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Envoi incomplet : 2/5 octets transmis.");
  EXPECT_EQ(fake.steps(), then(LOOKUP_AND_OPEN, {Step::start_doc, Step::start_page, Step::write,
                                                 Step::end_page, Step::end_doc, Step::close}));
}

TEST_F(PrintRaw, ShortWriteCountsAreInPlainDecimal) {
  fake.report_short_write(0);
  auto printed = print("Caisse", Bytes(MAX_TICKET_BYTES, 0));
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Envoi incomplet : 0/2097152 octets transmis.");
}

TEST_F(PrintRaw, FailedEndStepsAfterACompleteWriteStillSucceed) {
  for (auto failing : {Step::end_page, Step::end_doc, Step::close}) {
    SCOPED_TRACE(static_cast<int>(failing));
    fake.clear_calls();
    fake.fail(failing, spooler::error::invalid_handle);
    auto printed = print("Caisse", Bytes{0x41});
    fake.succeed(failing);
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_TRUE(*printed);
    EXPECT_EQ(fake.count(Step::end_doc), 1u);
    EXPECT_EQ(fake.count(Step::close), 1u);
  }
}

TEST_F(PrintRaw, WriteTicketPageSetsTheFlagOnlyOnceThePageStarted) {
  spooler::Handle handle = nullptr;
  ASSERT_TRUE(fake.open_printer(u"Caisse", handle));
  const Bytes ticket{9, 8, 7};

  bool started = false;
  fake.fail(Step::start_page, spooler::error::access_denied);
  EXPECT_FALSE(write_ticket_page(fake, handle, ticket, started));
  EXPECT_FALSE(started);

  fake.succeed(Step::start_page);
  fake.fail(Step::write, spooler::error::write_fault);
  auto failed = write_ticket_page(fake, handle, ticket, started);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "L'envoi à l'imprimante a échoué : Le système ne peut pas écrire sur le "
            "périphérique. (os error 29)");
  EXPECT_TRUE(started);

  fake.succeed(Step::write);
  started = false;
  EXPECT_TRUE(write_ticket_page(fake, handle, ticket, started));
  EXPECT_TRUE(started);
  EXPECT_TRUE(fake.close_printer(handle));
}

TEST_F(PrintRaw, SeparateCallsMakeSeparateJobs) {
  ASSERT_TRUE(print("Caisse", Bytes{1}));
  ASSERT_TRUE(print("Caisse", Bytes{2}));
  EXPECT_EQ(fake.count(Step::start_doc), 2u);
  EXPECT_EQ(fake.handles_opened(), 2u);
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
