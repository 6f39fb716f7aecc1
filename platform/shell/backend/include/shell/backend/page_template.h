#pragma once

// The shell's page scripts and pages are files (embedded at build time); the few values
// each needs at run time go into its {{NAME}} places, each written as its place needs it.
// Nothing else of the text is touched, so a script reads and lints as the file it is.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

// A value for one place, with how it must be written there.
class TemplateValue {
 public:
  // A JavaScript string literal holding `text`, quotes included.
  static TemplateValue js_string(std::string_view text);
  static TemplateValue js_number(std::int64_t number);
  static TemplateValue js_boolean(bool value);
  // Another of the shell's page scripts, put in as it is.
  static TemplateValue script(std::string_view code);
  // Text of an HTML element or of a quoted attribute: & < > " ' escaped.
  static TemplateValue html_text(std::string_view text);
  // Letters, digits, '-' and '_' only (a document token): safe as it is in any place, a
  // comment or inside quotes. Anything else makes the fill fail.
  static TemplateValue word(std::string_view text);

  // As it goes into its place; empty for a word that is not one.
  const std::string& text() const { return text_; }
  // Why the value cannot go in anywhere; empty when it can.
  const std::string& refusal() const { return refusal_; }

 private:
  explicit TemplateValue(std::string text, std::string refusal = {})
      : text_(std::move(text)), refusal_(std::move(refusal)) {}

  std::string text_;
  std::string refusal_;
};

struct TemplateField {
  std::string_view name;  // upper-case letters, digits and '_'
  TemplateValue value;
};

// `text` with every {{NAME}} replaced by the value of its field. Fails, saying why, when a
// place has no field, a field has no place, a field is given twice, a "{{" opens no
// well-formed place, or a word holds another character.
base::Result<std::string, std::string> fill_template(std::string_view text,
                                                     std::initializer_list<TemplateField> fields);

}  // namespace shell
