#include "shell/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

TEST(JsonText, StringsEscapeWhatJsonRequiresAndStayUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"l1\nl2\r\t", R"("l1\nl2\r\t")"},
      {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
      {"Accès « é » …", R"("Accès « é » …")"},
      // A system's message in another code page: replaced, never passed on as it is.
      {"Acc\xe8s \xff", "\"Acc\xef\xbf\xbds \xef\xbf\xbd\""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(JsonText::string(text).text(), expected) << text;
    EXPECT_TRUE(JsonText::parse(JsonText::string(text).text())) << "a string is JSON: " << text;
  }
}

TEST(JsonText, OnlyOneWellFormedValueIsTakenAsIs) {
  for (const char* value : {"null", "true", "[1,2,3]", R"({"a":{"b":"é"}})", "-1.5e3", R"("x")"}) {
    const auto parsed = JsonText::parse(value);
    ASSERT_TRUE(parsed) << value << ": " << parsed.error();
    EXPECT_EQ(parsed->text(), value);
  }
  for (const char* refused :
       {"", "Impossible d'imprimer", "{\"a\":", "[1,]", "1 2", "'x'", "\"\xff\"", "NaN"}) {
    EXPECT_FALSE(JsonText::parse(refused)) << refused;
  }
  EXPECT_EQ(JsonText::boolean(false).text(), "false");
  EXPECT_EQ(JsonText::null().text(), "null");
}

}  // namespace
}  // namespace shell
