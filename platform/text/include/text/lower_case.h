#pragma once

// Locale-independent lower-casing, used for sort keys that must treat "Éva" and "éva" (or
// "ΟΔΟΣ" and "οδος") alike whatever the user's language.

#include <string>
#include <string_view>

namespace text {

// The Unicode default full lower-case mapping: one character may become several (U+0130
// becomes "i" + U+0307), and U+03A3 becomes final sigma U+03C2 where it ends a word (it
// follows a cased character, possibly with case-ignorable ones between, and no cased
// character follows it the same way). No language-specific rules (Turkish, Lithuanian).
// Ill-formed UTF-8 sequences are replaced by U+FFFD, so the result is always valid UTF-8.
std::string to_lower(std::string_view utf8);

}  // namespace text
