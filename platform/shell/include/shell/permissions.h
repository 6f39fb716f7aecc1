#pragma once

// The permission tables a program declares: which command a page may invoke, from permission
// manifests and capability grants. The shell's permission layer decides from them before
// any command handler runs.

#include <string>
#include <vector>

namespace shell {

// One permission of a manifest: the commands it allows and denies.
struct Permission {
  std::string identifier;  // e.g. "allow-print-raw"
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// The permissions one command group (the application's own, or a built-in group) declares.
struct PermissionManifest {
  std::string prefix;  // empty for the application's own commands; "shell:<group>" for built-ins
  std::vector<Permission> permissions;
  // The group's default set, granted by "<prefix>:default": identifiers of this manifest, or
  // qualified identifiers ("shell:window:default") of other manifests.
  std::vector<std::string> default_permissions;
};

// One grant: which windows/web views, at which pages, get which permissions.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;      // label globs
  std::vector<std::string> web_views;    // label globs
  bool local_pages = false;              // whether pages at the shell's local origin are granted
  std::vector<std::string> remote_urls;  // URL pattern constructor strings
  // Permission identifiers: bare ("allow-print-raw") for the application's manifest,
  // "<prefix>:<identifier>" for a group, "<prefix>:default" for a group's default set.
  std::vector<std::string> permissions;
};

}  // namespace shell
