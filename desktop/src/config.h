#pragma once

// The program's fixed configuration: the addresses and names it is built for, and the
// application context that the window shell is started with.

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "korvalis/embedded.h"
#include "shell/context.h"

namespace korvalis {

// The hosted application the window opens, and the only address granted the commands.
inline constexpr std::string_view HOSTED_APP_URL = "https://lumivarden.fr/app/";
// The host of HOSTED_APP_URL: the trusted-address rule compares page hosts with it.
inline constexpr std::string_view TRUSTED_APP_HOST = "lumivarden.fr";
inline constexpr std::string_view APP_IDENTIFIER = "fr.lumivarden.korvalis";
// The label of the one window the configuration declares.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

static_assert(HOSTED_APP_URL.size() == 26);
static_assert(TRUSTED_APP_HOST.size() == 13);
static_assert(APP_IDENTIFIER.size() == 22);
// The trusted-address rule and the permission grant both derive from HOSTED_APP_URL;
// they only agree while it is exactly https://TRUSTED_APP_HOST/app/.
static_assert(HOSTED_APP_URL.substr(0, 8) == "https://" &&
              HOSTED_APP_URL.substr(8, TRUSTED_APP_HOST.size()) == TRUSTED_APP_HOST &&
              HOSTED_APP_URL.substr(8 + TRUSTED_APP_HOST.size()) == "/app/");

// Builds the application context from the configuration built into the program
// (desktop/app: identity, window, local pages, icon, permissions and grants). Called
// once, before the application is built. The error is an English sentence naming the
// file and the setting at fault.
base::Result<shell::Context, std::string> build_context();

// The documents a context is read from: app.json, permissions.json and the grant files.
// Local pages and the window icon are always the built-in ones.
struct ConfigDocuments {
  std::string_view app;
  std::string_view permissions;
  std::span<const embedded::File> capabilities;
};

// build_context() over other documents, so that their checks can be exercised.
base::Result<shell::Context, std::string> build_context(const ConfigDocuments& documents);

}  // namespace korvalis
