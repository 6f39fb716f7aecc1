#include "label_glob.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace shell {
namespace {

struct GlobCase {
  std::string_view glob;
  std::string_view label;
  bool matches;
};

TEST(LabelGlob, Table) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "other", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"main*", "xmain", false},
      {"*-child", "settings-child", true},
      {"*-child", "settings-child2", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"?", "x", true},
      {"?", "", false},
      {"?", "xy", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"win-[0-9]", "win-7", true},
      {"win-[0-9]", "win-x", false},
      {"win-[0-9]", "win-10", false},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "dx", true},
      {"[!abc]x", "ax", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
      {"\xC3\xA9t\xC3\xA9", "ete", false},
  };
  for (const GlobCase& c : cases) {
    auto glob = LabelGlob::parse(c.glob);
    ASSERT_TRUE(glob) << c.glob << ": " << glob.error();
    EXPECT_EQ(glob.value().matches(c.label), c.matches)
        << "\"" << c.glob << "\" against \"" << c.label << "\"";
  }
}

TEST(LabelGlob, RefusesMalformedGlobs) {
  for (std::string_view glob : {"[abc", "[", "[!", "[]", "win-[z-a]"}) {
    auto parsed = LabelGlob::parse(glob);
    EXPECT_FALSE(parsed) << glob;
    if (!parsed) {
      EXPECT_NE(parsed.error().find(glob), std::string::npos) << parsed.error();
    }
  }
}

TEST(LabelGlob, ManyStarsOnALongLabel) {
  auto glob = LabelGlob::parse("*a*a*a*a*a*b");
  ASSERT_TRUE(glob);
  std::string label(100000, 'a');
  EXPECT_FALSE(glob.value().matches(label));
  EXPECT_TRUE(glob.value().matches(label + "b"));
}

}  // namespace
}  // namespace shell
