#pragma once

// Canonicalising the fixed text of a component pattern, so that it compares equal to what
// the URL parser produced for the same component.

#include <string>
#include <string_view>

#include "base/result.h"
#include "url_pattern.h"

namespace shell::url_pattern_detail {

using Encoded = base::Result<std::string, std::string>;

// `value` as the URL parser would write it in a component of `encoding`, or why it cannot
// stand there.
Encoded encode(PatternComponent::Encoding encoding, std::string_view value);

}  // namespace shell::url_pattern_detail
