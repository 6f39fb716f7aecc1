#include "url/idna.h"

#include <utility>

#include "chars.h"
#include "idna_backend.h"
#include "utf8.h"

namespace url {
namespace {

bool is_forbidden_domain_byte(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Mapping changes the IDNA table made after Unicode 15.0, applied before handing the name to
// a backend whose tables may be older (Debian's ICU is at 15.0): a capital sharp s now maps
// to ß rather than "ss"; capitals once disallowed for compatibility with IDNA2003 (the
// Cyrillic palochka, the Georgian capitals, the reversed C) map to their lowercase; five CJK
// compatibility ideographs map to their corrected decompositions; and the Mongolian vowel separator
// and the deprecated format characters U+206A..U+206F are ignored like other invisible format
// controls. Decoded Punycode labels are not mapped (they are only validated), so this only ever
// touches the characters of the input itself.
bool apply_newer_mappings(std::u32string& name) {
  bool changed = false;
  std::u32string out;
  out.reserve(name.size());
  for (char32_t cp : name) {
    char32_t to = cp;
    if (cp == 0x1E9E) {
      to = 0x00DF;
    } else if (cp == 0x04C0) {
      to = 0x04CF;
    } else if (cp >= 0x10A0 && cp <= 0x10C5) {
      to = cp - 0x10A0 + 0x2D00;
    } else if (cp == 0x10C7 || cp == 0x10CD) {
      to = cp - 0x10A0 + 0x2D00;
    } else if ((cp >= 0x1C90 && cp <= 0x1CBA) || (cp >= 0x1CBD && cp <= 0x1CBF)) {
      to = cp - 0x1C90 + 0x10D0;
    } else if (cp == 0x2183) {
      to = 0x2184;
    } else if (cp == 0x2F868) {
      to = 0x36FC;
    } else if (cp == 0x2F874) {
      to = 0x5F53;
    } else if (cp == 0x2F91F) {
      to = 0x243AB;
    } else if (cp == 0x2F95F) {
      to = 0x7AAE;
    } else if (cp == 0x2F9BF) {
      to = 0x4D57;
    } else if (cp == 0x180E || (cp >= 0x206A && cp <= 0x206F)) {
      changed = true;
      continue;
    }
    changed = changed || to != cp;
    out.push_back(to);
  }
  if (changed) name = std::move(out);
  return changed;
}

}  // namespace

base::Result<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  if (!be_strict && detail::utf8::is_ascii(domain)) {
    // For an ASCII name ToASCII amounts to lower-casing, given that hyphens, label lengths
    // and ASCII punctuation are not checked here. ACE labels ("xn--…") are taken as they
    // are, as the web does: the conformance cases accept undecodable and invalid ones
    // ("xn--a", "xn--1ug") when the whole name is ASCII.
    result.reserve(domain.size());
    for (char c : domain) result.push_back(detail::to_lower(c));
  } else {
    std::u32string name = detail::utf8::decode(domain);
    std::string prepared;
    const bool mapped = apply_newer_mappings(name);
    if (mapped) prepared = detail::utf8::encode(name);
    auto ascii = detail::uts46_to_ascii(mapped ? std::string_view(prepared) : domain, be_strict);
    if (!ascii) return ascii;
    result = std::move(*ascii);
  }
  if (!be_strict) {
    if (result.empty()) return base::Err{ParseError{"empty host"}};
    for (char c : result) {
      if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
        return base::Err{ParseError{"forbidden code point in domain"}};
      }
    }
  }
  return result;
}

}  // namespace url
