#pragma once

// The basic URL parser's state machine (without state overrides: this library has no
// setters).

#include <string_view>

#include "base/result.h"
#include "record.h"
#include "url/url.h"

namespace url::detail {

bool is_special_scheme(std::string_view scheme);
base::Result<Record, ParseError> parse_record(std::string_view input, const Record* base);

}  // namespace url::detail
