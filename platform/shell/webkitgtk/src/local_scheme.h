#pragma once

// The shell's local origin: the pages built into the program, served from memory under
// "hublot://localhost/". Pages there are granted nothing unless a grant names local pages.

#include <webkit/webkit.h>

#include "shell/local_pages.h"

namespace shell::webkitgtk {

class LocalScheme {
 public:
  explicit LocalScheme(std::vector<LocalPage> pages) : pages_(std::move(pages)) {}
  LocalScheme(const LocalScheme&) = delete;
  LocalScheme& operator=(const LocalScheme&) = delete;

  // Registers the scheme with `context`, which must not outlive this object and must not
  // have loaded anything yet.
  void register_with(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  LocalPages pages_;
};

}  // namespace shell::webkitgtk
