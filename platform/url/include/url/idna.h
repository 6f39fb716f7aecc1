#pragma once

// "Domain to ASCII" of the URL Standard: UTS 46 ToASCII with the web's flags
// (CheckHyphens off, CheckBidi and CheckJoiners on, nontransitional; UseSTD3ASCIIRules
// and VerifyDnsLength follow be_strict).

#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace url {

// `domain` is UTF-8. Fails when the name is invalid, and also whenever it needs
// Unicode processing and this build has no IDNA backend: it never guesses.
base::Result<std::string, ParseError> domain_to_ascii(std::string_view domain,
                                                      bool be_strict = false);

}  // namespace url
