#include "shell/backend/page_template.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/backend/local_site.h"
#include "shell/backend/page_channel_script.h"
#include "shell/backend/recovery_page.h"

namespace shell {
namespace {

using V = TemplateValue;

TEST(PageTemplate, EachValueIsWrittenForItsPlace) {
  struct Case {
    const char* text;
    TemplateValue value;
    std::string filled;
  };
  const Case cases[] = {
      {"const a = {{X}};", V::js_string("l'\"\\\n</script>é"),
       "const a = \"l'\\\"\\\\\\n</script>é\";"},
      {"const a = {{X}};", V::js_string("\x01"), "const a = \"\\u0001\";"},
      {"f({{X}})", V::js_number(4194304), "f(4194304)"},
      {"f({{X}})", V::js_number(-7), "f(-7)"},
      {"f({{X}})", V::js_boolean(true), "f(true)"},
      {"f({{X}})", V::js_boolean(false), "f(false)"},
      {"f({{X}})", V::script("(function () { return '{{NOT_A_PLACE}}'; })"),
       "f((function () { return '{{NOT_A_PLACE}}'; }))"},
      {"<title>{{X}}</title>", V::html_text("Caisse <b>&\"'"),
       "<title>Caisse &lt;b&gt;&amp;&quot;&#39;</title>"},
      {"<p data-x=\"{{X}}\">", V::html_text("{{X}}"), "<p data-x=\"{{X}}\">"},
      {"// document {{X}}\nf('{{X}}');", V::word("0a-Z_9"), "// document 0a-Z_9\nf('0a-Z_9');"},
      {"f('{{X}}')", V::word(""), "f('')"},
      {"{{X}}", V::js_number(1), "1"},
  };
  for (const Case& c : cases) {
    const auto filled = fill_template(c.text, {{"X", c.value}});
    ASSERT_TRUE(filled) << c.text << ": " << filled.error();
    EXPECT_EQ(*filled, c.filled) << c.text;
  }
}

TEST(PageTemplate, FillsEveryPlaceOfEveryNameAndNothingElse) {
  const auto filled = fill_template("{{A}}-{{B_2}}-{{A}} } { {A} }}",
                                    {{"B_2", V::js_number(2)}, {"A", V::js_boolean(true)}});
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ(*filled, "true-2-true } { {A} }}");
  const auto none = fill_template("no place at all", {});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "no place at all");
}

TEST(PageTemplate, FailsLoudlyOnWhatDoesNotMatch) {
  struct Case {
    const char* why;
    const char* text;
    std::initializer_list<TemplateField> fields;
    const char* said;
  };
  const Case cases[] = {
      {"a place without a value",
       "f({{A}}, {{B}})",
       {{"A", V::js_number(1)}},
       "{{B}} has no value"},
      {"a value without a place",
       "f({{A}})",
       {{"A", V::js_number(1)}, {"C", V::js_number(2)}},
       "C has no place"},
      {"a value given twice",
       "f({{A}})",
       {{"A", V::js_number(1)}, {"A", V::js_number(2)}},
       "A is given twice"},
      {"a lower-case place", "f({{a}})", {{"A", V::js_number(1)}}, "opens no {{NAME}} place"},
      {"an unclosed place", "f({{A)", {{"A", V::js_number(1)}}, "opens no {{NAME}} place"},
      {"a place holding a space", "f({{ A }})", {{"A", V::js_number(1)}}, "at byte 2"},
      {"a field not named as a place",
       "f({{A}})",
       {{"A", V::js_number(1)}, {"b", V::js_number(2)}},
       "\"b\" is not a place's name"},
      {"a word with a quote", "f('{{A}}')", {{"A", V::word("ab'c")}}, "the value of A holds"},
      {"a word with a line break", "// {{A}}", {{"A", V::word("ab\nc")}}, "the value of A holds"},
  };
  for (const Case& c : cases) {
    const auto filled = fill_template(c.text, c.fields);
    ASSERT_FALSE(filled) << c.why;
    EXPECT_NE(filled.error().find(c.said), std::string::npos) << c.why << ": " << filled.error();
  }
}

// The shell's own files fill with the values the shell gives them: a place added to a file
// or a value left in the code fails here, before any web view.
TEST(PageTemplate, TheShellsOwnScriptsAndPagesFill) {
  const auto channel = page_channel_script();
  EXPECT_TRUE(channel) << channel.error();
  for (const LocalOrigin& origin :
       {LocalOrigin{"hublot", "localhost"}, LocalOrigin{"https", "hublot.invalid"}}) {
    for (const bool granted : {false, true}) {
      const auto rule = document_may_invoke_script(origin, granted);
      EXPECT_TRUE(rule) << origin.href() << ": " << rule.error();
    }
  }
  const auto page = recovery_page_html("Korvalis");
  EXPECT_TRUE(page) << page.error();
}

}  // namespace
}  // namespace shell
