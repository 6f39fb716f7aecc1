#pragma once

// The platform's UTS 46 ToASCII (ICU, or the Windows system). Exactly one
// implementation is compiled in; without one every call fails.

#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace url::detail {

// `domain` is valid UTF-8. Hyphen placement is never checked; empty labels and DNS
// lengths only when `strict`.
base::Result<std::string, ParseError> uts46_to_ascii(std::string_view domain, bool strict);

}  // namespace url::detail
