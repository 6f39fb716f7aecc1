#pragma once

// The shell's local site on WebKitGTK: served from memory under a URI scheme of ours. The
// scheme is deliberately not registered as secure: local pages are plain-http-like
// documents with no privileges of their own.

#include <webkit/webkit.h>

#include "shell/backend/local_site.h"

namespace shell::webkitgtk {

// The local origin this backend serves: "hublot://localhost".
LocalOrigin local_origin();

// Answers the scheme's requests in `context` from `site`, which must outlive the context;
// the context must not have loaded anything yet.
void serve_local_site(WebKitWebContext* context, const LocalSite& site);

}  // namespace shell::webkitgtk
