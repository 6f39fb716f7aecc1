#pragma once

// One JSON value as text, well-formed by construction: what a command answers the page with.
// The reply envelope puts it in place as it is, so nothing that is not JSON can reach it.

#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

class JsonText {
 public:
  // A JSON string holding `text`. Bytes that are not UTF-8 become U+FFFD: a message built
  // from a system's text must still reach the page.
  static JsonText string(std::string_view text);
  static JsonText boolean(bool value) { return JsonText(value ? "true" : "false"); }
  static JsonText null() { return JsonText("null"); }
  // `text` when it is exactly one well-formed JSON value (RFC 8259), else why it is not.
  static base::Result<JsonText, std::string> parse(std::string text);

  const std::string& text() const& { return text_; }
  std::string text() && { return std::move(text_); }

  friend bool operator==(const JsonText&, const JsonText&) = default;

 private:
  explicit JsonText(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace shell
