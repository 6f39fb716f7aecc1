// A Windows error code as the seam's Failure, in the status form and the os form, over
// scripted message tables: every fallback of the two forms.

#include "spooler/winspool/failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spooler/winspool/fake_calls.h"

namespace spooler::winspool {
namespace {

using Step = FakeCalls::Step;

// Runs tables of cases through the conversion to an HRESULT and the two ways of wording a Windows
// error. Each wording case loads its messages into a new FakeCalls, makes one Failure from the
// error code and compares the text and code, so no case sees another's messages. The status form
// looks up the HRESULT and falls back to the bare code, while the os form looks up the code as
// given and says in its text why a lookup failed. In both, Failure::code stays the original error
// and the message table is asked exactly once.
struct Message {
  MessageTable table;
  std::uint32_t id;
  std::u16string text;
};

// A code with its top bit set passes through and zero stays zero; otherwise the low 16 bits are
// joined to 0x80070000. So 1801, which is 0x709, becomes 0x80070709.
TEST(WinspoolFailure, HresultFromWin32) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0},
      {5, 0x80070005},
      {1801, 0x80070709},
      {0x00012345, 0x80072345},  // only the low 16 bits are kept
      {0x80004005, 0x80004005},  // already an HRESULT
      {0xD0000022, 0xD0000022},
  };
  for (const auto& [error, hresult] : cases) {
    EXPECT_EQ(hresult_from_win32(error), hresult) << error;
  }
}

TEST(WinspoolFailure, StatusForm) {
  struct Case {
    const char* what;
    std::uint32_t last_error;
    std::vector<Message> messages;
    std::string expected;
    // The id and table the lookup must use, which can differ from the code shown: 0xD0000022 loses
    // its 0x10000000 bit and is looked up as 0xC0000022 in ntdll, yet the text still ends in
    // 0xD0000022.
    std::uint32_t looked_up;
    MessageTable table;
  };
  const std::u16string lone{u'A', char16_t(0xDC01), u'.'};
  // Where a case scripts a second message, it sits under the table or id that must not be used, so
  // a wrong lookup shows up as wrong text. Trailing white space of any kind is trimmed, and a
  // message made only of it counts as none.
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
    // Adds the case's name to any failure reported in this pass of the loop.
    SCOPED_TRACE(c.what);
    FakeCalls calls;
    for (const auto& m : c.messages) calls.set_message(m.table, m.id, m.text);
    const Failure failure = status_failure(calls, c.last_error);
    EXPECT_EQ(failure.text, c.expected);
    // The code is the error as passed in, not the HRESULT: 5 stays 5 although the text says
    // 0x80070005.
    EXPECT_EQ(failure.code, c.last_error);
    // Fatal, since the lines below dereference the last lookup and need one to exist.
    ASSERT_EQ(calls.count(Step::format_message), 1u);
    EXPECT_EQ(calls.last(Step::format_message)->message_id, c.looked_up);
    EXPECT_EQ(calls.last(Step::format_message)->table, c.table);
  }
}

TEST(WinspoolFailure, OsForm) {
  struct Case {
    const char* what;
    std::uint32_t last_error;
    std::vector<Message> messages;
    std::uint32_t lookup_failure;  // 0: the lookup itself is not made to fail
    std::string expected;
  };
  // A high surrogate with nothing after it. Unlike the status form, which puts U+FFFD in its
  // place, the os form drops the whole message and reports invalid UTF-16.
  const std::u16string lone{u'A', char16_t(0xD801)};
  // One unit too many: 2047 units and a terminator make 2048 and fit, while 2048 units leave no
  // room for the terminator and give error 122.
  const std::u16string too_long(2048, u'x');
  const std::u16string longest(2047, u'x');
  // The suffix prints the code as a signed 32-bit number, so 0x80004005 becomes 2147500037 -
  // 4294967296 = -2147467259. Here a vertical tab survives trimming, and a message of white space
  // only leaves an empty description before the suffix instead of falling back to the code.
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
      {"white space only: an empty description",
       5,
       {{MessageTable::system, 5, u" \r\n"}},
       0,
       " (os error 5)"},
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
      {"message that just fits",
       5,
       {{MessageTable::system, 5, longest}},
       0,
       std::string(2047, 'x') + " (os error 5)"},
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
    FakeCalls calls;
    for (const auto& m : c.messages) calls.set_message(m.table, m.id, m.text);
    // Zero means that no failure is scripted. The case with 15100 also has a message in place,
    // which proves that the lookup's own error wins over it.
    if (c.lookup_failure != 0) calls.fail(Step::format_message, c.lookup_failure);
    const Failure failure = os_failure(calls, c.last_error);
    // The id and table are not checked separately: a scripted message can appear in the text only
    // if the lookup asked for the right ones, as with 0x10000005, found as 5 in ntdll_loaded.
    EXPECT_EQ(failure.text, c.expected);
    EXPECT_EQ(failure.code, c.last_error);
    EXPECT_EQ(calls.count(Step::format_message), 1u);
  }
}

}  // namespace
}  // namespace spooler::winspool
