#pragma once

// The shell's local origin: the pages built into the program and the shell's own recovery
// page, served from memory under "hublot://localhost/". Pages there are granted nothing
// unless a grant names local pages, and the shell's own never.

#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "shell/backend/local_pages.h"

namespace shell::webkitgtk {

class LocalScheme {
 public:
  // `product_name` is shown on the shell's own recovery page.
  LocalScheme(std::vector<LocalPage> pages, std::string_view product_name);
  LocalScheme(const LocalScheme&) = delete;
  LocalScheme& operator=(const LocalScheme&) = delete;

  // Registers the scheme with `context`, which must not outlive this object and must not
  // have loaded anything yet.
  void register_with(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  LocalPages pages_;
  std::string recovery_page_;
};

}  // namespace shell::webkitgtk
