#pragma once

// URL patterns as the WHATWG URL Pattern standard writes them ("https://example.com/app/*"):
// eight component patterns, each made of fixed text, `*` wildcards, `:name` groups and
// `{...}` groups with the modifiers `?`, `*` and `+`. Custom regular-expression groups
// ("(\\d+)") are refused: grants never need them, and leaving them out lets matching be a
// small automaton walk, linear in the input, with no regex engine and no recursion whose
// depth grows with the input.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace url {
class Url;
}

namespace shell {

// The component values of one URL as a pattern compares them: the protocol without its
// ":", the search without its "?", the hash without its "#"; absent parts are empty.
struct UrlParts {
  std::string_view protocol;
  std::string_view username;
  std::string_view password;
  std::string_view hostname;
  std::string_view port;
  std::string_view pathname;
  std::string_view search;
  std::string_view hash;
};

// One component's pattern string, compiled.
class PatternComponent {
 public:
  // How fixed text of the component is canonicalised before it is compared with the
  // (already canonical) component of a parsed URL.
  enum class Encoding {
    kProtocol,
    kUsername,
    kPassword,
    kHostname,
    kIpv6Hostname,
    kPort,
    kPathname,
    kOpaquePathname,
    kSearch,
    kHash,
  };

  // `delimiter` bounds what a `:name` group matches ('.' in host names, '/' in paths);
  // `prefix` is the character that an optional or repeated group takes along with it
  // ('/' in paths). '\0' means none.
  struct Options {
    char delimiter = '\0';
    char prefix = '\0';
  };

  static base::Result<PatternComponent, std::string> compile(std::string_view pattern,
                                                             Encoding encoding, Options options);

  // Whether the whole of `value` matches.
  bool matches(std::string_view value) const;

  // The pattern string the component was compiled from.
  const std::string& pattern() const { return pattern_; }

 private:
  enum class Op : std::uint8_t { kByte, kAnyByte, kAnyButDelimiter, kSplit, kJump, kMatch };
  struct Instruction {
    Op op;
    char byte;  // kByte: the byte; kAnyButDelimiter: the delimiter
    std::uint32_t next;
    std::uint32_t alternative;  // kSplit only
  };

  PatternComponent() = default;

  std::string pattern_;
  std::vector<Instruction> program_;

  friend class PatternProgramBuilder;
};

class UrlPattern {
 public:
  enum class Component : std::uint8_t {
    kProtocol,
    kUsername,
    kPassword,
    kHostname,
    kPort,
    kPathname,
    kSearch,
    kHash,
  };
  static constexpr int kComponentCount = 8;

  // Parses a constructor string as the standard does. Components the string does not name
  // are wildcards, except that a port left out after a host name means the default port.
  // Relative patterns are refused: there is no base address to complete them from.
  static base::Result<UrlPattern, std::string> parse(std::string_view constructor_string);

  // Parses the pattern of a remote-address grant: as `parse`, then an empty search or hash
  // and an empty or "/" pathname become wildcards, so that "https://host/" grants the
  // whole host and "https://host/app/*" any query and fragment below /app/.
  static base::Result<UrlPattern, std::string> parse_grant(std::string_view constructor_string);

  bool matches(const UrlParts& parts) const;
  bool matches(const url::Url& url) const;

  // The pattern string of one component after parsing (and completion).
  const std::string& component(Component which) const {
    return components_[static_cast<int>(which)].pattern();
  }

 private:
  explicit UrlPattern(std::vector<PatternComponent> components)
      : components_(std::move(components)) {}

  static base::Result<UrlPattern, std::string> build(std::string_view constructor_string,
                                                     bool complete_for_grant);

  std::vector<PatternComponent> components_;  // indexed by Component
};

}  // namespace shell
