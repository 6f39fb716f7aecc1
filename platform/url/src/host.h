#pragma once

// Host parsing: domains (through domain to ASCII), IPv4 in all its legacy number
// forms, IPv6, and the opaque hosts of non-special URLs.

#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace url::detail {

// Returns the serialised host (IPv6 in brackets, IPv4 dotted decimal).
base::Result<std::string, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace url::detail
