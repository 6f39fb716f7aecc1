#include "label_glob.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/concat.h"

namespace shell {
namespace {

using base::concat;

// Decodes UTF-8 into code points. A byte that does not start a well-formed sequence
// stands for itself, mapped above the Unicode range so that it equals only the same byte.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
      minimum = 0x10000;
    }
    bool ok = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (ok && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(char32_t{0x110000} + lead);
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

}  // namespace

base::Result<LabelGlob, std::string> LabelGlob::parse(std::string_view glob) {
  const std::u32string chars = decode(glob);
  LabelGlob result;
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    Item item;
    if (c == U'*') {
      item.kind = Item::Kind::kAnyRun;
      ++i;
    } else if (c == U'?') {
      item.kind = Item::Kind::kAnyOne;
      ++i;
    } else if (c == U'[') {
      item.kind = Item::Kind::kSet;
      std::size_t at = i + 1;
      if (at < chars.size() && chars[at] == U'!') {
        item.negated = true;
        ++at;
      }
      // A "]" right after the opening (or after "!") is a member, not the end.
      const std::size_t first_member = at;
      bool closed = false;
      while (at < chars.size()) {
        if (chars[at] == U']' && at != first_member) {
          closed = true;
          break;
        }
        Range range{chars[at], chars[at]};
        if (at + 2 < chars.size() && chars[at + 1] == U'-' && chars[at + 2] != U']') {
          range.last = chars[at + 2];
          if (range.last < range.first) {
            return base::Err{concat({"label pattern \"", glob, "\": a range runs backwards"})};
          }
          at += 3;
        } else {
          ++at;
        }
        item.ranges.push_back(range);
      }
      if (!closed) {
        return base::Err{concat({"label pattern \"", glob, "\": \"[\" is not closed"})};
      }
      i = at + 1;
    } else {
      item.kind = Item::Kind::kLiteral;
      item.literal = c;
      ++i;
    }
    result.items_.push_back(std::move(item));
  }
  return result;
}

bool LabelGlob::matches_one(const Item& item, char32_t c) const {
  switch (item.kind) {
    case Item::Kind::kLiteral:
      return c == item.literal;
    case Item::Kind::kAnyOne:
      return true;
    case Item::Kind::kSet: {
      bool in = false;
      for (const Range& range : item.ranges) {
        if (c >= range.first && c <= range.last) {
          in = true;
          break;
        }
      }
      return in != item.negated;
    }
    case Item::Kind::kAnyRun:
      break;
  }
  return false;
}

bool LabelGlob::matches(std::string_view label) const {
  // Every item but `*` consumes exactly one character, so on a mismatch it is enough to
  // retry from the most recent `*` with one more character given to it: O(items × label).
  const std::u32string chars = decode(label);
  std::size_t item = 0;
  std::size_t at = 0;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t star_item = kNone;
  std::size_t star_at = 0;
  while (at < chars.size()) {
    if (item < items_.size() && items_[item].kind == Item::Kind::kAnyRun) {
      star_item = item++;
      star_at = at;
      continue;
    }
    if (item < items_.size() && matches_one(items_[item], chars[at])) {
      ++item;
      ++at;
      continue;
    }
    if (star_item == kNone) return false;
    item = star_item + 1;
    at = ++star_at;
  }
  while (item < items_.size() && items_[item].kind == Item::Kind::kAnyRun) ++item;
  return item == items_.size();
}

}  // namespace shell
