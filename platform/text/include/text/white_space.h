#pragma once

// The Unicode White_Space property, e.g. to refuse names that would print as nothing.

#include <string_view>

namespace text {

bool is_white_space(char32_t c);

// True for the empty text and for text made only of White_Space characters (U+00A0
// NO-BREAK SPACE and U+3000 IDEOGRAPHIC SPACE included; U+200B ZERO WIDTH SPACE is not
// White_Space). An ill-formed sequence counts as U+FFFD, which is not blank.
bool is_blank(std::string_view utf8);

}  // namespace text
