#include "spooler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spooler/fake_spooler.h"
#include "spooler/level2.h"
#include "text/utf.h"

namespace korvalis {
namespace {

using spooler::FakeSpooler;
using spooler::MessageTable;
using Step = FakeSpooler::Step;

std::u16string u16(std::string_view utf8) { return text::utf8_to_utf16(utf8); }

class SpoolerLayer : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(fake.open_handles(), 0u); }

  FakeSpooler fake;
};

// --- enumerate_printers ---------------------------------------------------------------

TEST_F(SpoolerLayer, NoPrinterGivesAnEmptyListAfterTheSizeQueryAlone) {
  auto printers = enumerate_printers(fake);
  ASSERT_TRUE(printers);
  EXPECT_TRUE(printers->empty());
  EXPECT_EQ(fake.steps(), std::vector<Step>{Step::enum_size_query});
}

TEST_F(SpoolerLayer, SizeQueryWithoutASizeIsAnEmptyListUnlessTheSpoolerRefused) {
  struct Case {
    const char* what;
    void (*script)(FakeSpooler&);
    const char* error;  // nullptr: an empty list
  };
  const Case cases[] = {
      {"too small, but no size", [](FakeSpooler& f) { f.report_needed_size(0); }, nullptr},
      {"refused with no error code",
       [](FakeSpooler& f) { f.fail(Step::enum_size_query, 0); }, nullptr},
      // The spooler service stopped, or the print server gone: no list was read at all.
      {"spooler unreachable",
       [](FakeSpooler& f) {
         f.fail(Step::enum_size_query, spooler::error::rpc_server_unavailable);
       },
       "Impossible de lire les imprimantes Windows : Le serveur RPC n'est pas disponible. "
       "(0x800706BA)"},
      {"access denied",
       [](FakeSpooler& f) { f.fail(Step::enum_size_query, spooler::error::access_denied); },
       "Impossible de lire les imprimantes Windows : 0x80070005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSpooler local;
    local.add_printer(u"Caisse");
    local.set_message(MessageTable::system, 0x800706BA,
                      u"Le serveur RPC n'est pas disponible.\r\n");
    c.script(local);
    auto printers = enumerate_printers(local);
    if (c.error == nullptr) {
      ASSERT_TRUE(printers) << printers.error();
      EXPECT_TRUE(printers->empty());
    } else {
      ASSERT_FALSE(printers);
      EXPECT_EQ(printers.error(), c.error);
    }
    EXPECT_EQ(local.count(Step::enum_fill), 0u);
  }
}

TEST_F(SpoolerLayer, SecondCallGetsAnAlignedBufferAndTheUnroundedSize) {
  spooler::PrinterRecordSource only_name;
  only_name.printer_name = u"A";  // one entry + 2 units: not a multiple of 8 bytes
  fake.add_printer(only_name);
  const std::uint32_t needed = sizeof(spooler::Level2Entry) + 4;
  ASSERT_NE(needed % 8, 0u);

  ASSERT_TRUE(enumerate_printers(fake));
  ASSERT_EQ(fake.steps(), (std::vector<Step>{Step::enum_size_query, Step::enum_fill}));
  const auto& query = fake.calls()[0];
  EXPECT_EQ(query.buffer, nullptr);
  EXPECT_EQ(query.size, 0u);
  const auto& fill = fake.calls()[1];
  EXPECT_EQ(fill.size, needed);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fill.buffer) % 8, 0u);
}

TEST_F(SpoolerLayer, FailedSecondCallGivesTheReadMessageWithTheHresultText) {
  fake.add_printer(u"Caisse");
  fake.set_message(MessageTable::system, 0x80070005, u"Accès refusé.\r\n");
  fake.fail(Step::enum_fill, spooler::error::access_denied);
  auto printers = enumerate_printers(fake);
  ASSERT_FALSE(printers);
  EXPECT_EQ(printers.error(),
            "Impossible de lire les imprimantes Windows : Accès refusé. (0x80070005)");
}

TEST_F(SpoolerLayer, ListThatGrewBetweenTheCallsIsNotAskedForAThirdTime) {
  fake.add_printer(u"Caisse");
  fake.add_printer(u"Cuisine");
  fake.report_needed_size(sizeof(spooler::Level2Entry));  // the size of a shorter list
  auto printers = enumerate_printers(fake);
  ASSERT_FALSE(printers);
  EXPECT_EQ(printers.error(), "Impossible de lire les imprimantes Windows : 0x8007007A");
  EXPECT_EQ(fake.count(Step::enum_size_query), 1u);
  EXPECT_EQ(fake.count(Step::enum_fill), 1u);
}

TEST_F(SpoolerLayer, MembersAreDecodedStrictlyAndNamelessEntriesDropped) {
  const std::u16string lone_high{u'C', char16_t(0xD800), u'x'};
  const std::u16string lone_low{char16_t(0xDC00)};
  auto entry = [](std::optional<std::u16string> name) {
    spooler::PrinterRecordSource printer;
    printer.printer_name = std::move(name);
    return printer;
  };
  fake.add_printer(entry(std::nullopt));  // null name
  fake.add_printer(entry(lone_high));     // unpaired high surrogate
  fake.add_printer(entry(lone_low));      // unpaired low surrogate
  fake.add_printer(entry(u""));           // empty name
  spooler::PrinterRecordSource full;
  full.printer_name = u"Étiquettes 𝄞";  // astral character: a valid pair
  full.comment = lone_high;
  full.location = u"Bureau";
  full.port_name = std::nullopt;
  full.driver_name = u"Pilote";
  full.status = 0x00000081;
  full.jobs = 7;
  fake.add_printer(full);
  spooler::PrinterRecordSource bad_members;
  bad_members.printer_name = u"Cuisine";
  bad_members.comment = u"Comptoir";
  bad_members.location = lone_low;
  bad_members.port_name = lone_high;
  bad_members.driver_name = lone_low;
  fake.add_printer(bad_members);

  auto printers = enumerate_printers(fake);
  ASSERT_TRUE(printers);
  const PrinterList expected{
      {.printer_name = "Étiquettes 𝄞",
       .comment = "",
       .location = "Bureau",
       .port_name = "",
       .driver_name = "Pilote",
       .status_bits = 0x00000081,
       .job_count = 7},
      {.printer_name = "Cuisine",
       .comment = "Comptoir",
       .location = "",
       .port_name = "",
       .driver_name = "",
       .status_bits = 0,
       .job_count = 0},
  };
  EXPECT_EQ(*printers, expected);
}

TEST_F(SpoolerLayer, ThousandsOfPrintersKeepTheSpoolerOrderAndDuplicates) {
  for (int i = 2999; i >= 0; --i) fake.add_printer(u"P" + std::u16string(i % 7, u'x'), 0, i);
  auto printers = enumerate_printers(fake);
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 3000u);
  for (std::size_t i = 0; i < printers->size(); ++i) {
    EXPECT_EQ((*printers)[i].job_count, 2999 - i);
  }
}

// --- find_printer ---------------------------------------------------------------------

TEST_F(SpoolerLayer, FindMatchesTheExactNameOnly) {
  fake.add_printer(u"Caisse", 0, 1);
  fake.add_printer(u"Caisse", 0, 2);  // reported twice: the first one counts
  fake.add_printer(u"Cuisine", 0, 3);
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
  fake.add_printer(u"Caisse");
  fake.fail(Step::enum_fill, spooler::error::rpc_server_unavailable);
  fake.set_message(MessageTable::system, 0x800706BA, u"Le serveur RPC n'est pas disponible.\r\n");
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
    local.add_printer(u16(c.name));
    {
      auto handle = open_printer(local, c.name);
      if (c.valid) {
        ASSERT_TRUE(handle) << handle.error();
        ASSERT_NE(local.last(Step::open), nullptr);
        EXPECT_EQ(local.last(Step::open)->name, u16(c.name));
      } else {
        ASSERT_FALSE(handle);
        EXPECT_EQ(handle.error(), "Nom d'imprimante invalide.");
        EXPECT_TRUE(local.calls().empty());
      }
    }
    EXPECT_EQ(local.open_handles(), 0u);
  }
}

TEST_F(SpoolerLayer, OpenFailureNamesThePrinterAndAppendsTheHresultText) {
  fake.set_message(MessageTable::system, 0x80070709,
                   u"Le nom de l'imprimante n'est pas valide.\r\n");
  auto handle = open_printer(fake, "Caisse");  // not scripted: the fake refuses with 1801
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error(),
            "Impossible d'ouvrir l'imprimante « Caisse » : Le nom de l'imprimante n'est pas "
            "valide. (0x80070709)");
  EXPECT_EQ(fake.handles_opened(), 0u);
}

TEST_F(SpoolerLayer, HandleIsClosedExactlyOnceWhenItGoesOutOfScope) {
  fake.add_printer(u"Caisse");
  {
    auto handle = open_printer(fake, "Caisse");
    ASSERT_TRUE(handle);
    auto moved = std::move(handle).value();
    EXPECT_EQ(fake.open_handles(), 1u);
    EXPECT_EQ(fake.count(Step::close), 0u);
  }
  EXPECT_EQ(fake.count(Step::close), 1u);
  EXPECT_TRUE(fake.last(Step::close)->ok);
}

TEST_F(SpoolerLayer, FailedCloseIsIgnored) {
  fake.add_printer(u"Caisse");
  fake.fail(Step::close, spooler::error::invalid_handle);
  { auto handle = open_printer(fake, "Caisse"); }
  EXPECT_EQ(fake.count(Step::close), 1u);
}

// --- error texts ----------------------------------------------------------------------

// Sets the last error by failing one call, as a real failure would.
void leave_last_error(FakeSpooler& fake, std::uint32_t error) {
  fake.fail(Step::purge, error);
  (void)fake.purge(nullptr);
  fake.succeed(Step::purge);
  fake.clear_calls();
}

struct Message {
  MessageTable table;
  std::uint32_t id;
  std::u16string text;
};

TEST_F(SpoolerLayer, HresultErrorText) {
  struct Case {
    const char* what;
    std::uint32_t last_error;
    std::vector<Message> messages;
    std::string expected;
    std::uint32_t looked_up;
    MessageTable table;
  };
  const std::u16string lone{u'A', char16_t(0xDC01), u'.'};
  const Case cases[] = {
      {"win32 code gets the facility",
       5,
       {{MessageTable::system, 0x80070005, u"Accès refusé.\r\n"}},
       "Accès refusé. (0x80070005)",
       0x80070005,
       MessageTable::system},
      {"only the low 16 bits are kept",
       0x00012345,
       {{MessageTable::system, 0x80072345, u"X"}},
       "X (0x80072345)",
       0x80072345,
       MessageTable::system},
      {"zero stays zero",
       0,
       {{MessageTable::system, 0, u"L'opération a réussi.\r\n"}},
       "L'opération a réussi. (0x00000000)",
       0,
       MessageTable::system},
      {"negative codes pass unchanged",
       0x80004005,
       {{MessageTable::system, 0x80004005, u"Erreur non spécifiée\r\n"}},
       "Erreur non spécifiée (0x80004005)",
       0x80004005,
       MessageTable::system},
      {"NT status goes to the ntdll table",
       0xD0000022,
       {{MessageTable::ntdll, 0xC0000022, u"Accès NT refusé.\r\n"},
        {MessageTable::system, 0xD0000022, u"wrong table"}},
       "Accès NT refusé. (0xD0000022)",
       0xC0000022,
       MessageTable::ntdll},
      {"no message: code alone", 5, {}, "0x80070005", 0x80070005, MessageTable::system},
      {"white space only: code alone",
       5,
       {{MessageTable::system, 0x80070005, u" \t\r\n\v\f"}},
       "0x80070005",
       0x80070005,
       MessageTable::system},
      {"vertical tab is trimmed too",
       5,
       {{MessageTable::system, 0x80070005, u"Refus\v \n"}},
       "Refus (0x80070005)",
       0x80070005,
       MessageTable::system},
      {"inner line breaks stay",
       5,
       {{MessageTable::system, 0x80070005, u"Un\r\nDeux\r\n"}},
       "Un\r\nDeux (0x80070005)",
       0x80070005,
       MessageTable::system},
      {"unpaired surrogate becomes U+FFFD",
       5,
       {{MessageTable::system, 0x80070005, lone}},
       "A\uFFFD. (0x80070005)",
       0x80070005,
       MessageTable::system},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSpooler local;
    for (const auto& m : c.messages) local.set_message(m.table, m.id, m.text);
    leave_last_error(local, c.last_error);
    EXPECT_EQ(hresult_error_text(local), c.expected);
    ASSERT_EQ(local.count(Step::format_message), 1u);
    EXPECT_EQ(local.last(Step::format_message)->message_id, c.looked_up);
    EXPECT_EQ(local.last(Step::format_message)->table, c.table);
  }
}

TEST_F(SpoolerLayer, OsErrorText) {
  struct Case {
    const char* what;
    std::uint32_t last_error;
    std::vector<Message> messages;
    std::uint32_t lookup_failure;  // 0: the lookup itself is not made to fail
    std::string expected;
  };
  const std::u16string lone{u'A', char16_t(0xD801)};
  const std::u16string too_long(2048, u'x');
  const Case cases[] = {
      {"system message",
       5,
       {{MessageTable::system, 5, u"Accès refusé.\r\n"}},
       0,
       "Accès refusé. (os error 5)"},
      {"vertical tab is kept",
       5,
       {{MessageTable::system, 5, u"Refus\v\r\n"}},
       0,
       "Refus\v (os error 5)"},
      {"no message in the table",
       5,
       {},
       0,
       "OS Error 5 (FormatMessageW() returned error 317) (os error 5)"},
      {"lookup fails with its own error",
       1801,
       {{MessageTable::system, 1801, u"ignored"}},
       15100,
       "OS Error 1801 (FormatMessageW() returned error 15100) (os error 1801)"},
      {"message not well formed",
       5,
       {{MessageTable::system, 5, lone}},
       0,
       "OS Error 5 (FormatMessageW() returned invalid UTF-16) (os error 5)"},
      {"message longer than the buffer",
       5,
       {{MessageTable::system, 5, too_long}},
       0,
       "OS Error 5 (FormatMessageW() returned error 122) (os error 5)"},
      {"code in signed decimal",
       0x80004005,
       {{MessageTable::system, 0x80004005, u"Erreur"}},
       0,
       "Erreur (os error -2147467259)"},
      {"NT bit goes to the ntdll table",
       0x10000005,
       {{MessageTable::ntdll_loaded, 5, u"NT\r\n"}, {MessageTable::system, 0x10000005, u"wrong"}},
       0,
       "NT (os error 268435461)"},
      {"zero",
       0,
       {{MessageTable::system, 0, u"L'opération a réussi.\r\n"}},
       0,
       "L'opération a réussi. (os error 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSpooler local;
    for (const auto& m : c.messages) local.set_message(m.table, m.id, m.text);
    leave_last_error(local, c.last_error);
    if (c.lookup_failure != 0) local.fail(Step::format_message, c.lookup_failure);
    EXPECT_EQ(os_error_text(local), c.expected);
  }
}

}  // namespace
}  // namespace korvalis
