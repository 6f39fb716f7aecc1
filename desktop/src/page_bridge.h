#pragma once

// Which pages belong to the hosted application, and the page bridge (window.electron)
// that gives those pages the printing commands.

#include <string_view>

#include "shell/page_load.h"
#include "shell/web_view.h"
#include "url/url.h"

namespace korvalis {

// Whether `address` is a page of the hosted application: scheme "https", host exactly
// TRUSTED_APP_HOST, path "/app" or below "/app/". Port, credentials, query and fragment
// do not matter. Pure; any thread.
bool is_trusted_app_url(const url::Url& address);

// The script that publishes window.electron (desktop/src/print_bridge.js, with the
// platform name of this build filled in). Running it again in the same document, or in
// a page without the shell's internals object, changes nothing.
extern const std::string_view PRINT_BRIDGE_SCRIPT;

// The application's page-load hook: once a page of the main window has finished loading
// at a trusted address, asks its web view to run PRINT_BRIDGE_SCRIPT. Keeps no state.
void install_print_bridge(shell::WebView& web_view, const shell::PageLoadEvent& event);

}  // namespace korvalis
