#pragma once

// The shell's local origin and everything served there, from memory: the program's
// built-in pages and the shell's own pages (the recovery page). One value per application:
// the backend says where its engine lets the shell answer requests, and every rule that
// tells a local page from another reads that one value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/backend/local_pages.h"
#include "shell/context.h"

namespace url {
class Url;
}

namespace shell {

// Where an engine lets the shell answer any scheme (WebKitGTK), the local origin is a scheme
// of ours; where it lets the shell answer http(s) requests only (WebView2), a reserved host
// under https. Either way an origin without a port: an address is local only when its
// scheme and host are exactly these and it names no port.
struct LocalOrigin {
  std::string scheme;  // "hublot", "https"
  std::string host;    // "localhost", "hublot.invalid"

  // "<scheme>://<host>", without a final slash.
  std::string href() const;
  bool contains(const url::Url& address) const;
};

// Where the shell's own pages live under the local origin, apart from the program's.
inline constexpr std::string_view kShellPagesPrefix = "/.hublot/";
inline constexpr std::string_view kRecoveryPagePath = "/.hublot/recovery.html";

// Whether a document at `address` may invoke commands at all, before any grant is looked
// at: one loaded from the network (http, https), or a program page of the local origin when
// some grant names local pages. Never an about:, data: or blob: document, an engine's error
// page, or the shell's own pages.
bool document_may_invoke(const LocalOrigin& origin, const url::Url& address,
                         bool local_pages_granted);

// The same rule as a JavaScript expression over the document's `location`, for a script
// that runs in every document and must decide there (WebKitGTK's page shim).
base::Result<std::string, std::string> document_may_invoke_script(const LocalOrigin& origin,
                                                                  bool local_pages_granted);

// Whether the engine shows `address` itself (http, https, about:, data:, blob:, file:,
// javascript: and the local origin's scheme), rather than the system: a mail or phone link,
// a payment terminal's own scheme. What the engine does not show goes to the system, and
// the page stays where it is.
bool shown_by_engine(const LocalOrigin& origin, const url::Url& address);

// One answer of the local site.
struct LocalResponse {
  int status = 404;  // 200 or 404
  std::string mime_type;
  std::string body;
};

class LocalSite {
 public:
  // `product_name` is shown on the shell's recovery page.
  LocalSite(LocalOrigin origin, std::vector<LocalPage> pages, std::string_view product_name);

  const LocalOrigin& origin() const { return origin_; }

  // The answer for `path`: "/" is "/index.html"; the shell's recovery page; one of the
  // program's pages; anything else, or a page whose stored bytes do not decode (or a
  // recovery page that could not be written), is 404.
  LocalResponse serve(std::string_view path) const;
  // The same for a whole address; nothing when the address is not at the local origin (the
  // request then goes its own way).
  std::optional<LocalResponse> serve_address(std::string_view address) const;

 private:
  LocalOrigin origin_;
  LocalPages pages_;
  base::Result<std::string, std::string> recovery_page_;
};

}  // namespace shell
