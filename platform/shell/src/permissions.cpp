#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "base/concat.h"
#include "label_glob.h"
#include "shell/backend/permission_layer.h"
#include "url_pattern.h"

namespace shell {
namespace {

using base::concat;

// Where a capability applies: shared by all the entries the capability produces.
struct Scope {
  std::vector<LabelGlob> windows;
  std::vector<LabelGlob> web_views;
  bool local_pages = false;
  std::vector<UrlPattern> remote_urls;

  bool covers(const Caller& caller) const {
    bool label = false;
    for (const LabelGlob& glob : windows) label = label || glob.matches(caller.window_label);
    for (const LabelGlob& glob : web_views) label = label || glob.matches(caller.web_view_label);
    if (!label) return false;
    // A page of the local origin is judged by the local grant alone: its address never
    // stands in for a remote one, whatever it looks like.
    if (caller.local_origin) return local_pages;
    for (const UrlPattern& pattern : remote_urls) {
      if (pattern.matches(caller.page_url)) return true;
    }
    return false;
  }
};

std::string quoted(std::string_view text) { return concat({"\"", text, "\""}); }

// Scheme and host only: the full address may carry credentials or private query data.
std::string describe_page(const Caller& caller) {
  if (caller.local_origin) return "a local page";
  std::string origin(caller.page_url.protocol());
  if (caller.page_url.has_host()) origin += concat({"//", caller.page_url.host()});
  return "this address (" + origin + ")";
}

struct ManifestIndex {
  const PermissionManifest* manifest;
  std::map<std::string, const Permission*, std::less<>> permissions;
};

}  // namespace

struct PermissionLayer::Entry {
  std::string command;
  bool deny = false;
  std::shared_ptr<const Scope> scope;
};

PermissionLayer::PermissionLayer() = default;
PermissionLayer::~PermissionLayer() = default;
PermissionLayer::PermissionLayer(PermissionLayer&&) noexcept = default;
PermissionLayer& PermissionLayer::operator=(PermissionLayer&&) noexcept = default;

base::Result<PermissionLayer, std::string> PermissionLayer::resolve(
    std::span<const PermissionManifest> manifests, std::span<const Capability> capabilities) {
  std::map<std::string, ManifestIndex, std::less<>> by_prefix;
  for (const PermissionManifest& manifest : manifests) {
    auto [slot, inserted] = by_prefix.try_emplace(manifest.prefix, ManifestIndex{&manifest, {}});
    if (!inserted) {
      return base::Err{"two permission manifests use the prefix " + quoted(manifest.prefix)};
    }
    for (const Permission& permission : manifest.permissions) {
      if (permission.identifier.empty() || permission.identifier == "default" ||
          permission.identifier.find(':') != std::string::npos) {
        return base::Err{"manifest " + quoted(manifest.prefix) + ": " +
                         quoted(permission.identifier) + " cannot name a permission"};
      }
      if (!slot->second.permissions.try_emplace(permission.identifier, &permission).second) {
        return base::Err{"manifest " + quoted(manifest.prefix) + " declares " +
                         quoted(permission.identifier) + " twice"};
      }
    }
  }

  PermissionLayer layer;
  for (const Capability& capability : capabilities) {
    const std::string where = "capability " + quoted(capability.identifier) + ": ";
    if (capability.windows.empty() && capability.web_views.empty()) {
      return base::Err{where + "names no window and no web view"};
    }
    auto scope = std::make_shared<Scope>();
    scope->local_pages = capability.local_pages;
    for (const auto* list : {&capability.windows, &capability.web_views}) {
      for (const std::string& text : *list) {
        auto glob = LabelGlob::parse(text);
        if (!glob) return base::Err{where + std::move(glob).error()};
        (list == &capability.windows ? scope->windows : scope->web_views)
            .push_back(std::move(glob).value());
      }
    }
    for (const std::string& text : capability.remote_urls) {
      auto pattern = UrlPattern::parse_grant(text);
      if (!pattern) {
        return base::Err{where + "URL pattern " + quoted(text) + ": " + std::move(pattern).error()};
      }
      scope->remote_urls.push_back(std::move(pattern).value());
    }

    // Default sets may name other sets; the worklist (with a visited set) expands them
    // without recursion and without looping on a set that includes itself.
    std::vector<std::string> pending(capability.permissions.rbegin(),
                                     capability.permissions.rend());
    std::set<std::string, std::less<>> seen;
    while (!pending.empty()) {
      std::string qualified = std::move(pending.back());
      pending.pop_back();
      if (!seen.insert(qualified).second) continue;
      const auto colon = qualified.rfind(':');
      const std::string_view prefix = colon == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(qualified).substr(0, colon);
      const std::string_view name = colon == std::string::npos
                                        ? std::string_view(qualified)
                                        : std::string_view(qualified).substr(colon + 1);
      const auto manifest = by_prefix.find(prefix);
      if (manifest == by_prefix.end()) {
        return base::Err{where + "unknown permission " + quoted(qualified) + " (no manifest " +
                         quoted(prefix) + ")"};
      }
      if (name == "default") {
        const auto& defaults = manifest->second.manifest->default_permissions;
        for (auto it = defaults.rbegin(); it != defaults.rend(); ++it) {
          if (it->find(':') != std::string::npos || prefix.empty()) {
            pending.push_back(*it);
          } else {
            pending.push_back(std::string(prefix) + ":" + *it);
          }
        }
        continue;
      }
      const auto permission = manifest->second.permissions.find(name);
      if (permission == manifest->second.permissions.end()) {
        return base::Err{where + "unknown permission " + quoted(qualified)};
      }
      for (const std::string& command : permission->second->allow) {
        layer.entries_.push_back(Entry{command, false, scope});
      }
      for (const std::string& command : permission->second->deny) {
        layer.entries_.push_back(Entry{command, true, scope});
      }
    }
  }
  return layer;
}

base::Result<void, std::string> PermissionLayer::admit(std::string_view command,
                                                       const Caller& caller) const {
  bool known = false;
  bool allowed = false;
  for (const Entry& entry : entries_) {
    if (entry.command != command) continue;
    known = true;
    if (!entry.scope->covers(caller)) continue;
    if (entry.deny) {
      return base::Err{"command " + quoted(command) + " is denied for window " +
                       quoted(caller.window_label) + " at " + describe_page(caller)};
    }
    allowed = true;
  }
  if (!known) return base::Err{"command " + quoted(command) + " is not granted to any window"};
  if (!allowed) return base::Err{refusal(command, caller)};
  return {};
}

bool PermissionLayer::grants_local_pages() const {
  for (const Entry& entry : entries_) {
    if (!entry.deny && entry.scope->local_pages) return true;
  }
  return false;
}

std::string PermissionLayer::refusal(std::string_view command, const Caller& caller) {
  return "command " + quoted(command) + " is not allowed for window " +
         quoted(caller.window_label) + " at " + describe_page(caller);
}

}  // namespace shell
