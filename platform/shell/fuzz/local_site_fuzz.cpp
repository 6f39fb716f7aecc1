// Random request addresses at the local site, on both kinds of local origin: whatever the
// text, serve_address answers only at the exact origin, and what it serves with status 200
// is one of the pages (or the recovery page) as stored, at the path the address names.
//
// Input: one byte choosing the origin (bit 0), then the address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend/local_site.h"
#include "url/url.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kIndexText = "<p>Bonjour \xe2\x80\xa6</p>\n";
#ifdef _WIN32
const Bytes kIndex(kIndexText.begin(), kIndexText.end());
#else
// The brotli tool's stream of kIndexText, as Linux builds store their pages.
const Bytes kIndex = {0x21, 0x48, 0x00, 0x04, 0x3c, 0x70, 0x3e, 0x42, 0x6f, 0x6e, 0x6a, 0x6f,
                      0x75, 0x72, 0x20, 0xe2, 0x80, 0xa6, 0x3c, 0x2f, 0x70, 0x3e, 0x0a, 0x03};
#endif
const Bytes kBroken = {0xff, 0xff};

shell::LocalSite make_site(shell::LocalOrigin origin) {
  return shell::LocalSite(std::move(origin),
                          {shell::LocalPage{"/index.html", "text/html; charset=utf-8", kIndex},
                           shell::LocalPage{"/broken.html", "text/html; charset=utf-8", kBroken}},
                          "Caisse");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const shell::LocalSite kSites[] = {make_site({"hublot", "localhost"}),
                                            make_site({"https", "hublot.localhost"})};
  static const std::string kRecovery = kSites[0].serve(shell::kRecoveryPagePath).body;
  const shell::LocalSite& site = kSites[data[0] & 1];
  const std::string_view address(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)site.serve(address);  // a raw path, as an engine that hands over paths would
  const auto response = site.serve_address(address);
  if (!response) return 0;
  const auto parsed = url::Url::parse(address);
  if (!parsed || !site.origin().contains(*parsed)) std::abort();
  if (response->status == 404) return 0;
  if (response->status != 200) std::abort();
  const std::string_view path = parsed->pathname();
  if (path.empty() || path == "/" || path == "/index.html") {  // "hublot://localhost" has no path
    if (response->body != kIndexText) std::abort();
  } else if (path == shell::kRecoveryPagePath) {
    if (response->body != kRecovery) std::abort();
  } else {
    std::abort();  // no other page exists, and a broken one is never served
  }
  return 0;
}
