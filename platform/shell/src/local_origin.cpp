#include "shell/backend/local_origin.h"

#include "url/url.h"

namespace shell {

bool is_local_origin(const url::Url& address) {
  return address.scheme() == kLocalScheme ||
         (address.scheme() == "https" && address.hostname() == kLocalHost);
}

bool document_may_invoke(const url::Url& address, bool local_pages_granted) {
  if (is_local_origin(address)) {
    return local_pages_granted &&
           address.pathname().substr(0, kShellPagesPrefix.size()) != kShellPagesPrefix;
  }
  return address.scheme() == "https" || address.scheme() == "http";
}

}  // namespace shell
