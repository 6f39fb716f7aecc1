// Parses arbitrary bytes, alone and against fixed bases, and checks that every URL that
// parses re-parses to itself and that the getters are consistent slices of href().

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/idna.h"
#include "url/url.h"

namespace {

// Aborts so that the fuzzer records the input as a crash; unlike assert, it still works when
// NDEBUG is defined.
void require(bool condition) {
  if (!condition) std::abort();
}

// Compares addresses, not text, so a view of an equal copy elsewhere fails. An empty part passes
// wherever it points.
bool within(std::string_view part, const std::string& whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Rebuilds href from the getters, then parses it again. It is run on URLs that parsed, so any
// failure here is a broken promise of the parser, not bad input.
void check(const url::Url& u) {
  const std::string& href = u.href();
  for (std::string_view part : {u.protocol(), u.username(), u.password(), u.host(), u.hostname(),
                                u.port(), u.pathname(), u.search(), u.hash()}) {
    require(within(part, href));
  }
  require(u.protocol() == std::string(u.scheme()) + ":");
  require(!u.has_opaque_path() || !u.has_host());
  require(u.port().empty() == !u.port_number().has_value());
  if (u.port_number()) require(u.port() == std::to_string(*u.port_number()));
  require(u.host() == (u.port().empty() ? std::string(u.hostname())
                                        : std::string(u.hostname()) + ":" + std::string(u.port())));

  // href must be exactly the components put back together.
  std::string rebuilt(u.protocol());
  if (u.has_host()) {
    rebuilt += "//";
    rebuilt += u.username();
    // A password can stand without a user name, as in "//:pw@host", so the "@" below depends on
    // either one.
    if (!u.password().empty()) rebuilt += ":" + std::string(u.password());
    if (!u.username().empty() || !u.password().empty()) rebuilt += "@";
    rebuilt += u.host();
  } else {
    require(u.username().empty() && u.password().empty() && u.hostname().empty());
    // Without a host, a path such as "//x" would read back as a host, so href holds "/." before
    // it, which pathname() leaves out.
    if (!u.has_opaque_path() && u.pathname().starts_with("//")) rebuilt += "/.";
  }
  rebuilt += u.pathname();
  require(href.starts_with(rebuilt));
  std::string_view rest = std::string_view(href).substr(rebuilt.size());
  if (!u.search().empty()) {
    require(rest.starts_with(u.search()));
    rest.remove_prefix(u.search().size());
  } else if (rest.starts_with('?')) {
    // An empty query keeps its "?" in href although search() is empty; the same goes for a lone
    // "#" below.
    rest.remove_prefix(1);
  }
  require(rest == u.hash() || (u.hash().empty() && (rest.empty() || rest == "#")));

  auto again = url::Url::parse(href);
  require(again.has_value());
  require(again->href() == href);
  (void)u.origin();

  // The URL as a base: the resolved result must be stable too.
  auto relative = url::Url::parse("../x/./y?q#f", &u);
  // Failure is allowed here: a base with an opaque path cannot resolve a relative path.
  if (relative) {
    auto reparsed = url::Url::parse(relative->href());
    require(reparsed.has_value() && reparsed->href() == relative->href());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Parsed once, on the first call. They cover a special URL with credentials and port, a file URL
  // with a drive letter, a non-special scheme with a host, and an opaque path.
  static const url::Url kBases[] = {
      *url::Url::parse("https://user:pw@a.example:8080/dir/page?q#f"),
      *url::Url::parse("file:///C:/dir/file"),
      *url::Url::parse("sc://host/p/q"),
      *url::Url::parse("about:blank"),
  };
  if (auto u = url::Url::parse(input)) check(*u);
  for (const url::Url& base : kBases) {
    if (auto u = url::Url::parse(input, &base)) check(*u);
  }
  // A converted name has to be a fixed point: converting it again succeeds and changes nothing.
  if (auto ascii = url::domain_to_ascii(input)) {
    auto again = url::domain_to_ascii(*ascii);
    require(again.has_value() && *again == *ascii);
  }
  return 0;
}
