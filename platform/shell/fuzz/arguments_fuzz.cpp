// Feeds arbitrary text to InvokeArguments and checks it against nlohmann's parser.
//
// Validity must agree with nlohmann::json::accept, except where this decoder is
// deliberately different:
//   - a NUL byte: nlohmann stops reading at it (so "{}\0junk" passes there); here it is
//     text like any other, and refused wherever JSON does not allow it;
//   - a UTF-8 byte order mark at the start: nlohmann skips it; JSON.parse, whose output
//     the page sends, never writes one, and RFC 8259 forbids adding it;
//   - nesting deeper than 512 levels: refused here, unbounded there;
//   - an escaped surrogate without its partner ("\ud800"): well-formed by the grammar of
//     RFC 8259 and accepted here (JSON.stringify writes it for a lone surrogate), refused
//     by nlohmann; string() then refuses that value instead;
//   - a number beyond the range of a double ("1e400"): well-formed by the grammar (and
//     Infinity for JSON.parse), accepted here; nlohmann refuses it as "number overflow".
// When both accept, string() and bytes() must agree with nlohmann's DOM, whose duplicate
// keys resolve the same way (the last one wins).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/arguments.h"

namespace {

long hex4_at(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// True when a \u escape names a surrogate that no partner completes.
bool has_lone_surrogate_escape(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] != 'u') {
      ++i;  // the escaped character, even a backslash, starts nothing
      continue;
    }
    const long unit = hex4_at(text, i + 2);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return true;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                          hex4_at(text, i + 8) >= 0xDC00 && hex4_at(text, i + 8) <= 0xDFFF;
      if (!paired) return true;
      i += 11;
    }
  }
  return false;
}

std::size_t max_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

void check(bool condition) {
  if (!condition) std::abort();
}

void compare_member(const shell::InvokeArguments& args, const nlohmann::json& dom,
                    const std::string& key) {
  const auto text = args.string("fuzz", key);
  const auto bytes = args.bytes("fuzz", key);
  const bool present = dom.is_object() && dom.contains(key);
  const nlohmann::json* value = present ? &dom.at(key) : nullptr;

  check(text.has_value() == (value != nullptr && value->is_string()));
  if (text) check(*text == value->get<std::string>());
  if (!text) check(text.error().find("\"" + key + "\"") != std::string::npos);

  bool plain_bytes = value != nullptr && value->is_array();
  if (plain_bytes) {
    for (const auto& element : *value) {
      plain_bytes =
          plain_bytes && element.is_number_unsigned() && element.get<std::uint64_t>() <= 255;
    }
  }
  check(bytes.has_value() == plain_bytes);
  if (bytes) {
    check(bytes->size() == value->size());
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      check((*bytes)[i] == (*value)[i].get<std::uint64_t>());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = shell::InvokeArguments::from_json(text);

  const bool comparable = text.find('\0') == std::string::npos &&
                          text.rfind("\xEF\xBB\xBF", 0) != 0 && max_depth(text) <= 512 &&
                          !has_lone_surrogate_escape(text);
  if (text.find('\0') != std::string::npos) check(!parsed.has_value());
  nlohmann::json dom;
  if (comparable) {
    bool accepted = false;
    try {
      dom = nlohmann::json::parse(text);
      accepted = true;
    } catch (const nlohmann::json::out_of_range& e) {
      // Number overflow (see above); nlohmann stops there, so the rest of the text was
      // not judged and there is nothing to compare.
      check(e.id == 406);
      return 0;
    } catch (const nlohmann::json::parse_error&) {
    }
    check(parsed.has_value() == accepted);
  }
  if (!parsed) {
    check(parsed.error().rfind("malformed invocation arguments: ", 0) == 0);
    return 0;
  }
  if (!comparable) {
    // Still exercise the lookups on what only this decoder accepts.
    (void)parsed->string("fuzz", "printerName");
    (void)parsed->bytes("fuzz", "bytes");
    return 0;
  }

  for (const std::string key : {"printerName", "bytes", "a", ""}) {
    compare_member(*parsed, dom, key);
  }
  if (dom.is_object() && !dom.empty()) compare_member(*parsed, dom, dom.begin().key());
  return 0;
}
