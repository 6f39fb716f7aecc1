#include "shell/backend/recovery_page.h"

#include "shell/backend/local_site.h"
#include "shell/backend/page_template.h"

namespace shell {
namespace embedded {
extern const std::string_view recovery_html;  // recovery.html
}

namespace {

// Every byte but the unreserved ones escaped, as encodeURIComponent does.
std::string query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' ||
                            c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace

std::string recovery_page_address(std::string_view local_origin, RecoveryReason reason,
                                  std::string_view address, std::chrono::seconds retry_in) {
  std::string out(local_origin);
  out += kRecoveryPagePath;
  out += reason == RecoveryReason::crashed ? "?raison=arret" : "?raison=reseau";
  out += "&dans=" + std::to_string(retry_in.count());
  out += "&adresse=" + query_value(address);
  return out;
}

// recovery.html fills itself from its query, as text only. The address it offers to open
// must be a web address: the query is anyone's to write, and a "javascript:" address must
// not run in the shell's origin. The product name reaches its script through the root
// element, as text.
base::Result<std::string, std::string> recovery_page_html(std::string_view product_name) {
  return fill_template(embedded::recovery_html,
                       {{"PRODUCT", TemplateValue::html_text(product_name)}});
}

}  // namespace shell
