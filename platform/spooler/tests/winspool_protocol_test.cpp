// The winspool implementation of the seam over scripted Windows spooler calls: the
// two-call enumeration and default-printer queries, the level-2 records' decoding, the
// calls of an opened printer and of a job, and which form each failure takes. What Wine
// stubs or cannot produce is proven here; winspool_daemon_test shows the real calls.

#include "spooler/winspool/winspool_spooler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spooler/winspool/fake_calls.h"
#include "spooler/winspool/level2.h"
#include "text/utf.h"

namespace spooler::winspool {
namespace {

using Step = FakeCalls::Step;
using Steps = std::vector<Step>;
using Bytes = std::vector<std::uint8_t>;

class WinspoolProtocol : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(calls.open_handles(), 0u); }

  std::unique_ptr<OpenPrinter> open(std::string_view name) {
    auto opened = spooler.open_printer(name);
    EXPECT_TRUE(opened) << opened.error().text;
    return opened ? std::move(opened).value() : nullptr;
  }

  FakeCalls calls;
  WinspoolSpooler spooler{calls};
};

// --- printers ---------------------------------------------------------------------------

TEST_F(WinspoolProtocol, NoPrinterGivesAnEmptyListAfterTheSizeQueryAlone) {
  auto printers = spooler.printers();
  ASSERT_TRUE(printers);
  EXPECT_TRUE(printers->empty());
  EXPECT_EQ(calls.steps(), Steps{Step::enum_size_query});
}

TEST_F(WinspoolProtocol, SizeQueryWithoutASizeIsAnEmptyListUnlessTheSpoolerRefused) {
  struct Case {
    const char* what;
    void (*script)(FakeCalls&);
    std::optional<Failure> failure;  // none: an empty list
  };
  const Case cases[] = {
      {"too small, but no size", [](FakeCalls& f) { f.report_needed_size(0); }, std::nullopt},
      {"refused with no error code", [](FakeCalls& f) { f.fail(Step::enum_size_query, 0); },
       std::nullopt},
      // The spooler service stopped: no list was read at all.
      {"spooler unreachable",
       [](FakeCalls& f) { f.fail(Step::enum_size_query, error::rpc_server_unavailable); },
       Failure{1722, "Le serveur RPC n'est pas disponible. (0x800706BA)"}},
      {"access denied", [](FakeCalls& f) { f.fail(Step::enum_size_query, error::access_denied); },
       Failure{5, "0x80070005"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls local;
    local.add_printer(u"Caisse");
    local.set_message(MessageTable::system, 0x800706BA,
                      u"Le serveur RPC n'est pas disponible.\r\n");
    c.script(local);
    auto printers = WinspoolSpooler(local).printers();
    if (!c.failure) {
      ASSERT_TRUE(printers) << printers.error().text;
      EXPECT_TRUE(printers->empty());
    } else {
      ASSERT_FALSE(printers);
      EXPECT_EQ(printers.error(), *c.failure);
    }
    EXPECT_EQ(local.count(Step::enum_fill), 0u);
  }
}

TEST_F(WinspoolProtocol, SecondCallGetsAnAlignedBufferAndTheUnroundedSize) {
  PrinterRecordSource only_name;
  only_name.printer_name = u"A";  // one entry + 2 units: not a multiple of 8 bytes
  calls.add_printer(only_name);
  const std::uint32_t needed = sizeof(Level2Entry) + 4;
  ASSERT_NE(needed % 8, 0u);

  ASSERT_TRUE(spooler.printers());
  ASSERT_EQ(calls.steps(), (Steps{Step::enum_size_query, Step::enum_fill}));
  const auto& query = calls.calls()[0];
  EXPECT_EQ(query.buffer, nullptr);
  EXPECT_EQ(query.size, 0u);
  const auto& fill = calls.calls()[1];
  EXPECT_EQ(fill.size, needed);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fill.buffer) % 8, 0u);
}

TEST_F(WinspoolProtocol, FailedSecondCallIsTheStatusFormOfItsError) {
  calls.add_printer(u"Caisse");
  calls.set_message(MessageTable::system, 0x80070005, u"Accès refusé.\r\n");
  calls.fail(Step::enum_fill, error::access_denied);
  auto printers = spooler.printers();
  ASSERT_FALSE(printers);
  EXPECT_EQ(printers.error(), (Failure{5, "Accès refusé. (0x80070005)"}));
}

TEST_F(WinspoolProtocol, ListThatGrewBetweenTheCallsIsNotAskedForAThirdTime) {
  calls.add_printer(u"Caisse");
  calls.add_printer(u"Cuisine");
  calls.report_needed_size(sizeof(Level2Entry));  // the size of a shorter list
  auto printers = spooler.printers();
  ASSERT_FALSE(printers);
  EXPECT_EQ(printers.error(), (Failure{122, "0x8007007A"}));
  EXPECT_EQ(calls.count(Step::enum_size_query), 1u);
  EXPECT_EQ(calls.count(Step::enum_fill), 1u);
}

TEST_F(WinspoolProtocol, MembersAreDecodedStrictly) {
  const std::u16string lone_high{u'C', char16_t(0xD800), u'x'};
  const std::u16string lone_low{char16_t(0xDC00)};
  auto entry = [](std::optional<std::u16string> name) {
    PrinterRecordSource printer;
    printer.printer_name = std::move(name);
    return printer;
  };
  calls.add_printer(entry(std::nullopt));  // null name
  calls.add_printer(entry(lone_high));     // unpaired high surrogate
  calls.add_printer(entry(lone_low));      // unpaired low surrogate
  calls.add_printer(entry(u""));           // empty name
  PrinterRecordSource full;
  full.printer_name = u"Étiquettes 𝄞";  // astral character: a valid pair
  full.comment = lone_high;
  full.location = u"Bureau";
  full.port_name = std::nullopt;
  full.driver_name = u"Pilote";
  full.status = 0x00000081;
  full.jobs = 7;
  calls.add_printer(full);
  PrinterRecordSource bad_members;
  bad_members.printer_name = u"Cuisine";
  bad_members.comment = u"Comptoir";
  bad_members.location = lone_low;
  bad_members.port_name = lone_high;
  bad_members.driver_name = lone_low;
  calls.add_printer(bad_members);

  auto printers = spooler.printers();
  ASSERT_TRUE(printers);
  const Printer nameless{};
  const std::vector<Printer> expected{
      nameless,
      nameless,
      nameless,
      nameless,
      {.name = "Étiquettes 𝄞",
       .comment = "",
       .location = "Bureau",
       .port = "",
       .driver = "Pilote",
       .status_bits = 0x00000081,
       .job_count = 7},
      {.name = "Cuisine",
       .comment = "Comptoir",
       .location = "",
       .port = "",
       .driver = "",
       .status_bits = 0,
       .job_count = 0},
  };
  EXPECT_EQ(*printers, expected);
}

TEST_F(WinspoolProtocol, ThousandsOfPrintersKeepTheSpoolerOrderAndDuplicates) {
  for (int i = 2999; i >= 0; --i) calls.add_printer(u"P" + std::u16string(i % 7, u'x'), 0, i);
  auto printers = spooler.printers();
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 3000u);
  for (std::size_t i = 0; i < printers->size(); ++i) {
    EXPECT_EQ((*printers)[i].job_count, 2999 - i);
    const std::string& name = (*printers)[i].name;
    EXPECT_EQ(name.size(), 1 + (2999 - i) % 7);
    EXPECT_EQ(name.front(), 'P');
    EXPECT_EQ(name.find_first_not_of('x', 1), std::string::npos) << name;
  }
}

// --- default printer --------------------------------------------------------------------

TEST_F(WinspoolProtocol, DefaultPrinterUsesTheTwoCallProtocol) {
  calls.set_default_printer(u"Caisse");
  EXPECT_EQ(spooler.default_printer(), "Caisse");
  ASSERT_EQ(calls.steps(), (Steps{Step::default_size_query, Step::default_name}));
  EXPECT_EQ(calls.calls()[0].buffer, nullptr);
  EXPECT_EQ(calls.calls()[0].size, 0u);
  EXPECT_NE(calls.calls()[1].buffer, nullptr);
  EXPECT_EQ(calls.calls()[1].size, 7u);  // six letters and the terminator
}

TEST_F(WinspoolProtocol, DefaultPrinterNameIsDecodedLenientlyWithOrWithoutItsTerminator) {
  struct Case {
    const char* what;
    std::u16string name;
    bool terminated;
    std::string expected;
  };
  const Case cases[] = {
      {"terminated", u"Zebra", true, "Zebra"},
      {"buffer without a terminator: every unit is the name", u"Zebra", false, "Zebra"},
      {"unpaired surrogate", {u'H', char16_t(0xD800), u'P'}, true, "H\uFFFDP"},
      {"one unit: the terminator alone", u"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls local;
    local.set_default_printer(c.name, c.terminated);
    EXPECT_EQ(WinspoolSpooler(local).default_printer(), c.expected);
  }
}

TEST_F(WinspoolProtocol, FailingDefaultQueryIsNone) {
  struct Case {
    const char* what;
    std::optional<Step> failing;
    std::size_t default_calls;
  };
  const Case cases[] = {
      {"no default printer", std::nullopt, 1},
      {"size query fails: no second call", Step::default_size_query, 1},
      {"second call fails", Step::default_name, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCalls local;
    if (c.failing) {
      local.set_default_printer(u"HP");
      local.fail(*c.failing, error::file_not_found);
    }
    EXPECT_EQ(WinspoolSpooler(local).default_printer(), std::nullopt);
    EXPECT_EQ(local.count(Step::default_size_query) + local.count(Step::default_name),
              c.default_calls);
  }
}

// --- an opened printer ------------------------------------------------------------------

TEST_F(WinspoolProtocol, NameIsOpenedInUtf16) {
  for (const std::string name : {"Caisse", "Étiquettes 𝄞", " Caisse", "\u200B"}) {
    SCOPED_TRACE(name);
    calls = FakeCalls();
    calls.add_printer(text::utf8_to_utf16(name));
    ASSERT_NE(open(name), nullptr);
    ASSERT_NE(calls.last(Step::open), nullptr);
    EXPECT_EQ(calls.last(Step::open)->name, text::utf8_to_utf16(name));
    EXPECT_EQ(calls.count(Step::close), 1u);
  }
}

TEST_F(WinspoolProtocol, OpenFailureIsTheStatusFormOfItsError) {
  calls.set_message(MessageTable::system, 0x80070709,
                    u"Le nom de l'imprimante n'est pas valide.\r\n");
  auto opened = spooler.open_printer("Caisse");  // not scripted: the calls refuse with 1801
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), (Failure{1801, "Le nom de l'imprimante n'est pas valide. (0x80070709)"}));
  EXPECT_EQ(calls.handles_opened(), 0u);
  EXPECT_EQ(calls.count(Step::close), 0u);
}

TEST_F(WinspoolProtocol, PrinterIsClosedExactlyOnceWhenDestroyedAndAFailedCloseIsIgnored) {
  for (const bool close_fails : {false, true}) {
    SCOPED_TRACE(close_fails);
    calls = FakeCalls();
    calls.add_printer(u"Caisse");
    if (close_fails) calls.fail(Step::close, error::invalid_handle);
    {
      auto printer = open("Caisse");
      EXPECT_EQ(calls.open_handles(), 1u);
      EXPECT_EQ(calls.count(Step::close), 0u);
    }
    EXPECT_EQ(calls.count(Step::close), 1u);
    EXPECT_EQ(calls.last(Step::close)->handle, calls.last(Step::open)->handle);
    EXPECT_EQ(calls.last(Step::close)->ok, !close_fails);
  }
}

TEST_F(WinspoolProtocol, PurgeOfTheOpenedHandle) {
  calls.add_printer(u"Autre", 0, 9);
  calls.add_printer(u"Caisse", 0, 3);
  {
    auto printer = open("Caisse");
    ASSERT_TRUE(printer->purge());
  }
  EXPECT_EQ(calls.steps(), (Steps{Step::open, Step::purge, Step::close}));
  EXPECT_EQ(calls.last(Step::purge)->handle, calls.last(Step::open)->handle);
  EXPECT_EQ(calls.printers()[1].jobs, 0u);
  EXPECT_EQ(calls.printers()[0].jobs, 9u);
}

TEST_F(WinspoolProtocol, RefusedPurgeReadsTheErrorBeforeClosing) {
  calls.add_printer(u"Caisse", 0, 2);
  calls.fail(Step::purge, error::access_denied);
  calls.set_message(MessageTable::system, 0x80070005, u"Accès refusé.\r\n");
  {
    auto printer = open("Caisse");
    auto purged = printer->purge();
    ASSERT_FALSE(purged);
    EXPECT_EQ(purged.error(), (Failure{5, "Accès refusé. (0x80070005)"}));
  }
  EXPECT_EQ(calls.steps(), (Steps{Step::open, Step::purge, Step::format_message, Step::close}));
}

// --- a job ------------------------------------------------------------------------------

TEST_F(WinspoolProtocol, OneRawDocumentOfOnePage) {
  calls.add_printer(u"Caisse");
  const Bytes ticket{0x1B, 0x40, 'O', 'k', 0x00, 0xFF, 0x0A};
  {
    auto printer = open("Caisse");
    auto job = printer->start_job("Korvalis ticket");
    ASSERT_TRUE(job) << job.error().text;
    ASSERT_TRUE((*job)->start_page());
    auto written = (*job)->write(ticket);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, ticket.size());
    EXPECT_EQ(calls.last(Step::write)->buffer, ticket.data());  // handed over uncopied
  }
  EXPECT_EQ(calls.steps(), (Steps{Step::open, Step::start_doc, Step::start_page, Step::write,
                                  Step::end_page, Step::end_doc, Step::close}));
  const auto* doc = calls.last(Step::start_doc);
  EXPECT_EQ(doc->name, u"Korvalis ticket");
  EXPECT_EQ(doc->data_type, u"RAW");
  EXPECT_EQ(calls.last(Step::write)->size, ticket.size());
  EXPECT_EQ(calls.written_bytes(), ticket);  // no header, terminator or conversion
  const auto handle = calls.last(Step::open)->handle;
  for (auto step : {Step::start_doc, Step::start_page, Step::write, Step::end_page, Step::end_doc,
                    Step::close}) {
    EXPECT_EQ(calls.last(step)->handle, handle);
  }
}

TEST_F(WinspoolProtocol, JobFailuresAreTheOsFormAndLeaveThroughTheEndSteps) {
  struct Case {
    const char* what;
    Step failing;
    std::uint32_t error;
    std::string expected;
    Steps steps;
  };
  const Case cases[] = {
      {"StartDocPrinter refused: no end steps",
       Step::start_doc,
       error::access_denied,
       "Accès refusé. (os error 5)",
       {Step::open, Step::start_doc, Step::format_message, Step::close}},
      {"StartPagePrinter fails: EndDoc but no EndPage",
       Step::start_page,
       error::access_denied,
       "Accès refusé. (os error 5)",
       {Step::open, Step::start_doc, Step::start_page, Step::format_message, Step::end_doc,
        Step::close}},
      {"WritePrinter fails: both end steps",
       Step::write,
       error::write_fault,
       "Le système ne peut pas écrire sur le périphérique. (os error 29)",
       {Step::open, Step::start_doc, Step::start_page, Step::write, Step::format_message,
        Step::end_page, Step::end_doc, Step::close}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls = FakeCalls();
    calls.add_printer(u"Caisse");
    calls.set_message(MessageTable::system, 5, u"Accès refusé.\r\n");
    calls.set_message(MessageTable::system, 29,
                      u"Le système ne peut pas écrire sur le périphérique.\r\n");
    calls.fail(c.failing, c.error);
    std::optional<Failure> failure;
    {
      auto printer = open("Caisse");
      auto job = printer->start_job("Korvalis ticket");
      if (!job) {
        failure = job.error();
      } else if (auto page = (*job)->start_page(); !page) {
        failure = page.error();
      } else if (auto written = (*job)->write(Bytes{1, 2, 3}); !written) {
        failure = written.error();
      }
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, (Failure{c.error, c.expected}));
    EXPECT_EQ(calls.steps(), c.steps);
  }
}

TEST_F(WinspoolProtocol, ShortWriteIsTheCountTaken) {
  calls.add_printer(u"Caisse");
  calls.report_short_write(2);
  auto printer = open("Caisse");
  auto job = printer->start_job("Korvalis ticket");
  ASSERT_TRUE(job);
  ASSERT_TRUE((*job)->start_page());
  auto written = (*job)->write(Bytes{1, 2, 3, 4, 5});
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, 2u);
}

TEST_F(WinspoolProtocol, FailedEndStepsStillEndTheDocumentAndCloseThePrinter) {
  for (auto failing : {Step::end_page, Step::end_doc, Step::close}) {
    SCOPED_TRACE(static_cast<int>(failing));
    calls = FakeCalls();
    calls.add_printer(u"Caisse");
    calls.fail(failing, error::invalid_handle);
    {
      auto printer = open("Caisse");
      auto job = printer->start_job("Korvalis ticket");
      ASSERT_TRUE(job);
      ASSERT_TRUE((*job)->start_page());
      ASSERT_TRUE((*job)->write(Bytes{0x41}));
    }
    EXPECT_EQ(calls.count(Step::end_page), 1u);
    EXPECT_EQ(calls.count(Step::end_doc), 1u);
    EXPECT_EQ(calls.count(Step::close), 1u);
    EXPECT_EQ(calls.count(Step::format_message), 0u);  // nobody reads an ending's failure
  }
}

}  // namespace
}  // namespace spooler::winspool
