#include "shell/backend/local_site.h"

#include "shell/backend/page_template.h"
#include "shell/backend/recovery_page.h"
#include "url/url.h"

namespace shell {
namespace embedded {
extern const std::string_view may_invoke_js;  // may_invoke.js
}

std::string LocalOrigin::href() const { return scheme + "://" + host; }

bool LocalOrigin::contains(const url::Url& address) const {
  return address.scheme() == scheme && address.hostname() == host &&
         !address.port_number().has_value();
}

bool document_may_invoke(const LocalOrigin& origin, const url::Url& address,
                         bool local_pages_granted) {
  if (origin.contains(address)) {
    return local_pages_granted &&
           address.pathname().substr(0, kShellPagesPrefix.size()) != kShellPagesPrefix;
  }
  return address.scheme() == "https" || address.scheme() == "http";
}

// may_invoke.js, filled from the same constants as the rule above, so the two cannot drift
// apart; the core's tests run both over one table of addresses.
base::Result<std::string, std::string> document_may_invoke_script(const LocalOrigin& origin,
                                                                  bool local_pages_granted) {
  return fill_template(embedded::may_invoke_js,
                       {{"LOCAL_PROTOCOL", TemplateValue::js_string(origin.scheme + ":")},
                        {"LOCAL_HOST", TemplateValue::js_string(origin.host)},
                        {"LOCAL_PAGES_GRANTED", TemplateValue::js_boolean(local_pages_granted)},
                        {"SHELL_PAGES_PREFIX", TemplateValue::js_string(kShellPagesPrefix)}});
}

bool shown_by_engine(const LocalOrigin& origin, const url::Url& address) {
  const std::string_view scheme = address.scheme();
  for (const std::string_view web :
       {"http", "https", "about", "data", "blob", "file", "javascript"}) {
    if (scheme == web) return true;
  }
  return scheme == origin.scheme;
}

LocalSite::LocalSite(LocalOrigin origin, std::vector<LocalPage> pages,
                     std::string_view product_name)
    : origin_(std::move(origin)),
      pages_(std::move(pages)),
      recovery_page_(recovery_page_html(product_name)) {}

LocalResponse LocalSite::serve(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  if (path == kRecoveryPagePath) {
    if (!recovery_page_) return {};
    return {200, "text/html; charset=utf-8", *recovery_page_};
  }
  const LocalPage* page = pages_.find(path);
  if (page == nullptr) return {};
  auto content = pages_.serve(path);
  if (!content) return {};
  return {200, page->mime_type, std::move(content).value()};
}

std::optional<LocalResponse> LocalSite::serve_address(std::string_view address) const {
  const auto parsed = url::Url::parse(address);
  if (!parsed || !origin_.contains(*parsed)) return std::nullopt;
  return serve(parsed->pathname());
}

}  // namespace shell
