/*
 * White space is a flag in the character table; text is blank unless some decoded character lacks
 * it, so empty text is blank.
 */
#include "text/white_space.h"

#include "char_table.h"
#include "text/utf.h"

namespace text {

bool is_white_space(char32_t c) { return detail::char_record(c).has(detail::kWhiteSpace); }

bool is_blank(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (!is_white_space(decode_utf8(utf8, pos))) return false;
  }
  return true;
}

}  // namespace text
