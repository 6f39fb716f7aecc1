#pragma once

// Splitting a constructor string ("https://example.com/app/*") into its eight component
// pattern strings, and the special schemes that decide how it splits.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "url_pattern.h"
#include "url_pattern/tokenizer.h"

namespace shell::url_pattern_detail {

struct SpecialScheme {
  std::string_view scheme;
  std::string_view default_port;
};
inline constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {
    {{"ftp", "21"}, {"file", ""}, {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}}};

// Whether the protocol pattern matches one of the special schemes.
bool matches_special_scheme(const PatternComponent& protocol);

// Indexed by UrlPattern::Component; a component the string does not name has no value.
using ComponentStrings = std::array<std::optional<std::string>, UrlPattern::kComponentCount>;

// `tokens` are the lenient tokens of `input`.
base::Result<ComponentStrings, std::string> split_constructor_string(std::string_view input,
                                                                     std::vector<Token> tokens);

}  // namespace shell::url_pattern_detail
