#include "page_bridge.h"

#include <type_traits>

#include "config.h"

namespace korvalis {

static_assert(std::is_same_v<decltype(&install_print_bridge), shell::PageLoadHook>,
              "the shell registers the hook as a plain function pointer");

bool is_trusted_app_url(const url::Url& address) {
  if (address.scheme() != "https") return false;
  if (!address.has_host() || address.hostname() != TRUSTED_APP_HOST) return false;
  // The parser has resolved dot segments but kept percent-escapes, so "/%61pp/" stays
  // outside while "/x/../app/" arrives here as "/app/". Case matters: "/App/" is another path.
  std::string_view path = address.pathname();
  return path == "/app" || path.starts_with("/app/");
}

void install_print_bridge(shell::WebView& web_view, const shell::PageLoadEvent& event) {
  if (event.kind != shell::PageLoadKind::finished) return;
  if (web_view.label() != MAIN_WINDOW_LABEL) return;
  if (!is_trusted_app_url(event.url)) return;
  // Nothing useful can be done if the request is not handed over: the page stays without
  // a bridge until its next finished load, which asks again.
  static_cast<void>(web_view.evaluate_script(PRINT_BRIDGE_SCRIPT));
}

}  // namespace korvalis
