#pragma once

// Glob patterns over window and web-view labels, as grants name them: `*` matches any run
// of characters, `?` exactly one, `[abc]`, `[a-z]` and `[!abc]` one character of (or not
// of) a set; every other character stands for itself, case-sensitively. A label has no
// separators, so `*` crosses everything. Characters are Unicode code points of UTF-8 text.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell {

class LabelGlob {
 public:
  // Refuses an unclosed "[" and a range whose ends are reversed ("[z-a]").
  static base::Result<LabelGlob, std::string> parse(std::string_view glob);

  bool matches(std::string_view label) const;

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Item {
    enum class Kind { kLiteral, kAnyOne, kAnyRun, kSet } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  LabelGlob() = default;

  bool matches_one(const Item& item, char32_t c) const;

  std::vector<Item> items_;
};

}  // namespace shell
