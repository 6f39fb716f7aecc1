#pragma once

// The shell's local origin: the pages built into the program and the shell's own pages,
// served from memory. Nothing there may invoke a command unless a grant names local pages,
// and the shell's own pages never may.

#include <string_view>

namespace url {
class Url;
}

namespace shell {

// Where an engine lets the shell answer any scheme (WebKitGTK), the local origin is a scheme
// of ours; where it lets the shell answer http(s) requests only (WebView2), a reserved host
// under https, where nothing on the network answers (".localhost" names loopback only).
inline constexpr std::string_view kLocalScheme = "hublot";
inline constexpr std::string_view kLocalOrigin = "hublot://localhost";
inline constexpr std::string_view kLocalHost = "hublot.localhost";
// Where the shell's own pages live, apart from the program's.
inline constexpr std::string_view kShellPagesPrefix = "/.hublot/";

bool is_local_origin(const url::Url& address);

// Whether a document at `address` may invoke commands at all, before any grant is looked
// at: one loaded from the network (http, https), or a program page of the local origin when
// some grant names local pages. Never an about:, data: or blob: document, an engine's error
// page, or the shell's own pages.
bool document_may_invoke(const url::Url& address, bool local_pages_granted);

}  // namespace shell
