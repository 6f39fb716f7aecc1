#include "shell/local_origin.h"

#include "url/url.h"

namespace shell {

bool is_local_origin(const url::Url& address) { return address.scheme() == kLocalScheme; }

bool document_may_invoke(const url::Url& address, bool local_pages_granted) {
  const std::string_view scheme = address.scheme();
  if (scheme == "https" || scheme == "http") return true;
  if (!local_pages_granted || !is_local_origin(address)) return false;
  return address.pathname().substr(0, kShellPagesPrefix.size()) != kShellPagesPrefix;
}

}  // namespace shell
