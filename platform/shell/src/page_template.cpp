#include "shell/backend/page_template.h"

#include <vector>

#include "shell/json_text.h"

namespace shell {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool is_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

bool is_word(std::string_view text) {
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

TemplateValue TemplateValue::js_string(std::string_view text) {
  return TemplateValue(JsonText::string(text).text());
}

TemplateValue TemplateValue::js_number(std::int64_t number) {
  return TemplateValue(std::to_string(number));
}

TemplateValue TemplateValue::js_boolean(bool value) {
  return TemplateValue(value ? "true" : "false");
}

TemplateValue TemplateValue::script(std::string_view code) {
  return TemplateValue(std::string(code));
}

TemplateValue TemplateValue::html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return TemplateValue(std::move(out));
}

TemplateValue TemplateValue::word(std::string_view text) {
  if (!is_word(text)) {
    return TemplateValue({}, "holds a character other than a letter, a digit, - or _");
  }
  return TemplateValue(std::string(text));
}

namespace {

// Why `fields` cannot fill any text, or nothing.
std::string refusal_of(std::initializer_list<TemplateField> fields) {
  for (auto field = fields.begin(); field != fields.end(); ++field) {
    const std::string name(field->name);
    if (!is_name(name)) return "\"" + name + "\" is not a place's name";
    for (auto other = fields.begin(); other != field; ++other) {
      if (other->name == field->name) return name + " is given twice";
    }
    if (!field->value.refusal().empty()) {
      return "the value of " + name + " " + field->value.refusal();
    }
  }
  return {};
}

}  // namespace

base::Result<std::string, std::string> fill_template(std::string_view text,
                                                     std::initializer_list<TemplateField> fields) {
  if (std::string refusal = refusal_of(fields); !refusal.empty()) return base::Err{refusal};
  std::vector<bool> used(fields.size(), false);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t open = text.find(kOpen); open != std::string_view::npos;
       open = text.find(kOpen, at)) {
    const std::size_t close = text.find(kClose, open + kOpen.size());
    const std::string_view name =
        close == std::string_view::npos
            ? std::string_view{}
            : text.substr(open + kOpen.size(), close - open - kOpen.size());
    if (!is_name(name)) {
      return base::Err{"a \"{{\" at byte " + std::to_string(open) + " opens no {{NAME}} place"};
    }
    std::size_t index = 0;
    while (index < fields.size() && (fields.begin() + index)->name != name) ++index;
    if (index == fields.size()) return base::Err{"{{" + std::string(name) + "}} has no value"};
    used[index] = true;
    out.append(text.substr(at, open - at));
    out += (fields.begin() + index)->value.text();
    at = close + kClose.size();
  }
  out.append(text.substr(at));
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (!used[index]) {
      return base::Err{std::string((fields.begin() + index)->name) + " has no place in the text"};
    }
  }
  return out;
}

}  // namespace shell
