#include "commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printing_test_support.h"
#include "shell/arguments.h"
#include "spooler/fake_spooler.h"
#include "url/url.h"

namespace korvalis {
namespace {

using spooler::FakeSpooler;
using Step = FakeSpooler::Step;
using testing::RecordedReply;
using testing::StubPage;
using testing::StubWebView;
using testing::StubWindow;
using testing::trusted_address;

const std::string WINDOW_REFUSED = "Accès à l'impression Windows refusé pour cette fenêtre.";
const std::string ADDRESS_REFUSED = "Accès à l'impression Windows refusé pour cette adresse.";

shell::InvokeArguments arguments(const std::string& json) {
  auto parsed = shell::InvokeArguments::from_json(json);
  EXPECT_TRUE(parsed) << json;
  // What follows then fails on arguments that are not an object.
  return std::move(parsed ? parsed : shell::InvokeArguments::from_json("null")).value();
}

// The shell's own text for a keyed argument that does not decode, as it would reach the page.
std::string shell_string_error(const std::string& command, const std::string& json,
                               const std::string& key) {
  auto decoded = arguments(json).string(command, key);
  EXPECT_FALSE(decoded);
  return decoded ? std::string() : decoded.error();
}
std::string shell_bytes_error(const std::string& command, const std::string& json) {
  auto decoded = arguments(json).bytes(command, BYTES_KEY);
  EXPECT_FALSE(decoded);
  return decoded ? std::string() : decoded.error();
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.add_printer("Caisse", 0, 3, "USB001", "Pilote");
    fake.add_printer("Bureau", 0x80, 0, "FILE:", "Laser");
    fake.set_default_printer("Bureau");
  }
  void TearDown() override { EXPECT_EQ(fake.open_printers(), 0u); }

  // Runs one invocation from `from` and returns the handler's answer.
  bool dispatch(std::string command, shell::InvokeArguments args, StubPage& from) {
    shell::Invocation invocation(std::move(command), std::move(args), from.calling(), reply);
    return dispatch_command_with(invocation, fake);
  }
  bool dispatch(std::string command, const std::string& json) {
    return dispatch(std::move(command), arguments(json), page);
  }

  // The rejection reason, which must be a plain JSON string.
  std::string rejection() {
    EXPECT_EQ(reply.replies, 1);
    EXPECT_FALSE(reply.resolved);
    if (!reply.rejected) return "<not rejected>";
    const auto value = nlohmann::json::parse(*reply.rejected);
    EXPECT_TRUE(value.is_string()) << *reply.rejected;
    return value.is_string() ? value.get<std::string>() : *reply.rejected;
  }
  std::string resolution() {
    EXPECT_EQ(reply.replies, 1);
    EXPECT_FALSE(reply.rejected) << *reply.rejected;
    return reply.resolved.value_or("<not resolved>");
  }

  FakeSpooler fake;
  StubPage page;
  RecordedReply reply;
};

TEST_F(Dispatch, UnknownNamesAreLeftToTheShellWithoutAReply) {
  for (const char* name : {"List_Printers", "LIST_PRINTERS", "list_printers ", " print_raw",
                           "printRaw", "listPrinters", "print", ""}) {
    SCOPED_TRACE(name);
    reply = RecordedReply();
    EXPECT_FALSE(dispatch(name, R"({"printerName":"Caisse","bytes":[65]})"));
    EXPECT_EQ(reply.replies, 0);
  }
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Dispatch, SuccessValuesAsCompactJson) {
  struct Case {
    const char* command;
    std::string json;
    std::string expected;
  };
  const Case cases[] = {
      {"list_printers", "{}",
       R"([{"name":"Bureau","displayName":"Bureau","description":"","status":"Hors ligne",)"
       R"("isDefault":true},{"name":"Caisse","displayName":"Caisse","description":"",)"
       R"("status":"Prête","isDefault":false}])"},
      {"list_printers", R"({"printerName":3,"other":[null]})",  // unrelated keys ignored
       R"([{"name":"Bureau","displayName":"Bureau","description":"","status":"Hors ligne",)"
       R"("isDefault":true},{"name":"Caisse","displayName":"Caisse","description":"",)"
       R"("status":"Prête","isDefault":false}])"},
      {"printer_diagnostic", R"({"printerName":"Caisse"})",
       R"({"printerName":"Caisse","spoolerRunning":true,"foundInList":true,)"
       R"("knownPrinters":["Caisse","Bureau"],"port":"USB001","driver":"Pilote",)"
       R"("status":"Prête","workOffline":false,"queuedJobs":3,)"
       R"("notes":["3 travail(aux) sont présents dans la file d'attente."]})"},
      {"clear_print_queue", R"({"printerName":"Caisse"})", "3"},
      {"print_raw", R"({"printerName":"Caisse","bytes":[0,255,27,64]})", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + (" " + c.json));
    reply = RecordedReply();
    EXPECT_TRUE(dispatch(c.command, c.json));
    EXPECT_EQ(resolution(), c.expected);
  }
  EXPECT_EQ(fake.written_bytes(), (std::vector<std::uint8_t>{0, 255, 27, 64}));
}

TEST_F(Dispatch, ArgumentFailuresCarryTheShellsMessage) {
  struct Case {
    const char* command;
    std::string json;
    const char* key;  // the key whose decoding fails
  };
  const Case cases[] = {
      {"printer_diagnostic", R"({"printer_name":"Caisse"})", "printerName"},
      {"printer_diagnostic", R"({"printerName":null})", "printerName"},
      {"printer_diagnostic", R"({"printerName":42})", "printerName"},
      {"clear_print_queue", R"({"PrinterName":"Caisse"})", "printerName"},
      {"clear_print_queue", R"(["Caisse"])", "printerName"},
      {"print_raw", R"({"bytes":[65]})", "printerName"},
      {"print_raw", R"({"printerName":"Caisse"})", "bytes"},
      {"print_raw", R"({"printerName":"Caisse","bytes":null})", "bytes"},
      {"print_raw", R"({"printerName":"Caisse","bytes":"AAA="})", "bytes"},
      {"print_raw", R"({"printerName":"Caisse","bytes":{"0":65}})", "bytes"},
      {"print_raw", R"({"printerName":"Caisse","bytes":[256]})", "bytes"},
      {"print_raw", R"({"printerName":"Caisse","bytes":[-1]})", "bytes"},
      {"print_raw", R"({"printerName":"Caisse","bytes":[1.5]})", "bytes"},
      {"print_raw", R"({"printerName":"Caisse","bytes":[1e2]})", "bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + (" " + c.json));
    reply = RecordedReply();
    EXPECT_TRUE(dispatch(c.command, c.json));
    const std::string expected = std::string(c.key) == "bytes"
                                     ? shell_bytes_error(c.command, c.json)
                                     : shell_string_error(c.command, c.json, c.key);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(rejection(), expected);
  }
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Dispatch, DecodingComesBeforeTheGuard) {
  const std::string json = R"({"printerName":"Caisse","bytes":"AAA="})";
  StubPage other(trusted_address(), "other");
  EXPECT_TRUE(dispatch("print_raw", arguments(json), other));
  EXPECT_EQ(rejection(), shell_bytes_error("print_raw", json));
}

TEST_F(Dispatch, ArgumentsThatAreNoObjectFailOnTheFirstKeyedArgument) {
  EXPECT_TRUE(dispatch("print_raw", arguments("[1,2,3]"), page));
  const auto expected = arguments("[1,2,3]").string("print_raw", "printerName");
  ASSERT_FALSE(expected);
  EXPECT_EQ(rejection(), expected.error());

  reply = RecordedReply();  // a command without keyed arguments does not look at them
  EXPECT_TRUE(dispatch("list_printers", arguments("[1]"), page));
  EXPECT_EQ(resolution().front(), '[');
}

TEST_F(Dispatch, EmptyTicketMeetsTheGuardFirst) {
  const std::string json = R"({"printerName":"Caisse","bytes":[]})";
  EXPECT_TRUE(dispatch("print_raw", json));
  EXPECT_EQ(rejection(), "Le ticket à imprimer est vide.");

  reply = RecordedReply();
  StubPage untrusted("https://example.org/app/");
  EXPECT_TRUE(dispatch("print_raw", arguments(json), untrusted));
  EXPECT_EQ(rejection(), ADDRESS_REFUSED);
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Dispatch, EmptyPrinterNamePassesDecoding) {
  EXPECT_TRUE(dispatch("clear_print_queue", R"({"printerName":""})"));
  EXPECT_EQ(rejection(), "L'imprimante «  » est introuvable. Sélectionnez-la à nouveau.");
}

TEST_F(Dispatch, BodyFailuresAreRejectedAsJsonStrings) {
  EXPECT_TRUE(dispatch("print_raw", R"({"printerName":"a\"b\\c","bytes":[1]})"));
  ASSERT_TRUE(reply.rejected);
  EXPECT_EQ(*reply.rejected,
            R"("L'imprimante « a\"b\\c » est introuvable. Sélectionnez-la à nouveau.")");
}

TEST_F(Dispatch, EveryCommandRunsTheGuard) {
  struct Where {
    const char* what;
    base::Result<std::string, std::string> address;
    std::string label;
    std::string expected;
  };
  const auto unparseable = url::Url::parse("pas une adresse");
  ASSERT_FALSE(unparseable);
  const Where places[] = {
      {"another window", trusted_address(), "secondary", WINDOW_REFUSED},
      {"label with different case", trusted_address(), "Main", WINDOW_REFUSED},
      {"label is tested before the address", base::Err{std::string("no address")}, "other",
       WINDOW_REFUSED},
      {"trusted host outside /app", trusted_address("/login"), "main", ADDRESS_REFUSED},
      {"path /apps is not /app", trusted_address("/apps"), "main", ADDRESS_REFUSED},
      {"plain http", "http://" + std::string(TRUSTED_APP_HOST) + "/app/", "main", ADDRESS_REFUSED},
      {"other host", std::string("https://example.org/app/"), "main", ADDRESS_REFUSED},
      {"local page", std::string("about:blank"), "main", ADDRESS_REFUSED},
      {"engine gives no address", base::Err{std::string("vue détruite")}, "main",
       "Adresse de l'application illisible : vue détruite"},
      {"address does not parse", std::string("pas une adresse"), "main",
       "Adresse de l'application illisible : " + unparseable.error().message},
  };
  const char* const commands[][2] = {
      {"list_printers", "{}"},
      {"printer_diagnostic", R"({"printerName":"Caisse"})"},
      {"clear_print_queue", R"({"printerName":"Caisse"})"},
      {"print_raw", R"({"printerName":"Caisse","bytes":[65]})"},
  };
  for (const auto& where : places) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(where.what) + ": " + command[0]);
      StubPage from(where.address, where.label);
      reply = RecordedReply();
      EXPECT_TRUE(dispatch(command[0], arguments(command[1]), from));
      EXPECT_EQ(rejection(), where.expected);
    }
  }
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Dispatch, TrustedAddressesAreAdmitted) {
  for (const std::string path : {"/app", "/app/", "/app/caisse?x=1#top"}) {
    SCOPED_TRACE(path);
    StubPage from(trusted_address(path));
    reply = RecordedReply();
    EXPECT_TRUE(dispatch("clear_print_queue", arguments(R"({"printerName":"Bureau"})"), from));
    EXPECT_EQ(resolution(), "0");
  }
}

TEST(EnsurePrintAccess, GrantsTheMainWindowAtTheApplication) {
  StubPage page;
  EXPECT_TRUE(ensure_print_access(page.calling()));
}

}  // namespace
}  // namespace korvalis
