#pragma once

// Parsing one component's pattern string (already tokenized) into parts: fixed text,
// canonicalised, and wildcards with their prefix, suffix and modifier.

#include <string>
#include <vector>

#include "base/result.h"
#include "url_pattern.h"
#include "url_pattern/tokenizer.h"

namespace shell::url_pattern_detail {

enum class PartType { kFixedText, kSegmentWildcard, kFullWildcard };
enum class Modifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type = PartType::kFixedText;
  Modifier modifier = Modifier::kNone;
  std::string value;  // fixed text only
  std::string name;
  std::string prefix;
  std::string suffix;
};

base::Result<std::vector<Part>, std::string> parse_parts(std::vector<Token> tokens,
                                                         PatternComponent::Encoding encoding,
                                                         PatternComponent::Options options);

}  // namespace shell::url_pattern_detail
