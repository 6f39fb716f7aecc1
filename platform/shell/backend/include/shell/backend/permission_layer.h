#pragma once

// The permission layer: the admission table resolved from the program's manifests and
// grants (shell/permissions.h), consulted for every invocation before any handler runs.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/permissions.h"
#include "url/url.h"

namespace shell {

// Who is invoking: the calling window and web view, and the page they show.
struct Caller {
  std::string_view window_label;
  std::string_view web_view_label;
  const url::Url& page_url;
  bool local_origin;  // the page is served by the shell's local origin
};

class PermissionLayer {
 public:
  // Resolves the grants into the admission table. Unknown permission identifiers and
  // malformed URL patterns or globs are refused here, at build time of the application.
  static base::Result<PermissionLayer, std::string> resolve(
      std::span<const PermissionManifest> manifests, std::span<const Capability> capabilities);

  // Admits or refuses one invocation; the error is the shell's refusal text. An invocation
  // is admitted when an allowing entry of the command covers the caller (its window or web
  // view label, and its page: a local page only where local pages are granted, a remote page
  // only at an address matching a URL pattern) and no denying entry covers it.
  base::Result<void, std::string> admit(std::string_view command, const Caller& caller) const;

  // Whether any allowing entry covers pages of the shell's local origin.
  bool grants_local_pages() const;

  // The text `admit` refuses with when no entry allows the caller; also for callers the
  // shell refuses before asking the table (a document that is no longer shown).
  static std::string refusal(std::string_view command, const Caller& caller);

 private:
  struct Entry;
  std::vector<Entry> entries_;

 public:
  PermissionLayer();
  ~PermissionLayer();
  PermissionLayer(PermissionLayer&&) noexcept;
  PermissionLayer& operator=(PermissionLayer&&) noexcept;
};

}  // namespace shell
