// Random pattern text and random addresses: parsing and matching must never crash,
// whatever the bytes. Input: pattern, a newline, then the address.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "url_pattern.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view pattern_text = input.substr(0, newline);
  const std::string_view address =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto url = url::Url::parse(address);
  for (auto pattern :
       {shell::UrlPattern::parse(pattern_text), shell::UrlPattern::parse_grant(pattern_text)}) {
    if (!pattern) continue;
    if (url) (void)pattern.value().matches(url.value());
    (void)pattern.value().matches(
        shell::UrlParts{address, address, address, address, address, address, address, address});
  }

  using E = shell::PatternComponent::Encoding;
  for (auto encoding : {E::kPathname, E::kHostname, E::kSearch}) {
    const shell::PatternComponent::Options options =
        encoding == E::kPathname   ? shell::PatternComponent::Options{'/', '/'}
        : encoding == E::kHostname ? shell::PatternComponent::Options{'.', '\0'}
                                   : shell::PatternComponent::Options{};
    auto component = shell::PatternComponent::compile(pattern_text, encoding, options);
    if (component) (void)component.value().matches(address);
  }
  return 0;
}
