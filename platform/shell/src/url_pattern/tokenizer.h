#pragma once

// Tokenizing a pattern string, strictly (one component's pattern) or leniently (a whole
// constructor string, before it is split into components). Positions are byte offsets;
// only ASCII bytes carry syntax, so a UTF-8 sequence simply becomes a run of "char" tokens
// whose values concatenate back to the sequence.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::url_pattern_detail {

enum class TokenType {
  kOpen,
  kClose,
  kRegexp,
  kName,
  kChar,
  kEscapedChar,
  kOtherModifier,
  kAsterisk,
  kEnd,
  kInvalidChar,
};

struct Token {
  TokenType type;
  std::size_t index;  // where the token starts in the input
  std::string_view value;
};

// Strict tokenizing refuses malformed syntax; lenient tokenizing (used to split a
// constructor string into components) keeps going with "invalid-char" tokens, so that the
// error surfaces later, with the component it belongs to.
enum class Policy { kStrict, kLenient };

inline constexpr std::string_view kRegexpRefusal =
    "regular-expression groups \"(...)\" are not supported; use \"*\", \":name\" or \"{...}\"";

// The tokens of `input`, ending with one "end" token. Their values view `input`, which
// must outlive them.
base::Result<std::vector<Token>, std::string> tokenize(std::string_view input, Policy policy);

}  // namespace shell::url_pattern_detail
