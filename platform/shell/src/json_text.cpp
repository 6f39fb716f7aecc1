#include "shell/json_text.h"

#include "shell/arguments.h"
#include "text/utf.h"

namespace shell {

JsonText JsonText::string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      text::append_utf8(out, text::decode_utf8(text, at));
      continue;
    }
    ++at;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(static_cast<char>(byte));
        }
    }
  }
  out.push_back('"');
  return JsonText(std::move(out));
}

// The shell reads JSON with two readers, each for its own texts. The arguments' scanner,
// strict (RFC 8259, UTF-8, bounded nesting) and single-pass, reads what may be large: a
// page's invocation arguments, and here a command's answer. nlohmann's parser reads only
// the short header of each page message (page_frame.cpp).
base::Result<JsonText, std::string> JsonText::parse(std::string text) {
  if (auto checked = InvokeArguments::from_json(text); !checked) {
    return base::Err{std::move(checked).error()};
  }
  return JsonText(std::move(text));
}

}  // namespace shell
