#pragma once

// The page side of the command channel on WebKitGTK, injected at document start into the
// top frame only. The native message handler lives in a script world of its own, which page
// scripts (and every iframe) cannot enter: there the relay holds the document's token and
// signs each message with it and with the document's address, read in that world. The
// page's world gets `window.__hublot__`, the core's page channel, whose messages cross to
// the relay and back through DOM events, each carrying one string.

#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/backend/local_site.h"

namespace shell::webkitgtk {

// The script world that holds the relay and sees the native message handler.
inline constexpr const char* kChannelWorld = "hublot-channel";
// The message handler's name, visible only inside that world.
inline constexpr const char* kChannelHandler = "hublot";
// Packed texts longer than this go to the native end in pieces: one message of megabytes
// holds the UI thread while WebKit delivers it (a 2 MiB ticket's 2.8 million characters as
// one message: 31-44 ms of UI stall, measured by bench/ui/run). Each piece is a round trip
// of the engine's, though, dear in itself (a 256 KiB piece's is over 1.4 ms): a mebibyte
// keeps the stall under a command's own and a 2 MiB ticket to three pieces.
inline constexpr int kPieceSize = 0x100000;

// Publishes `window.__hublot__` in the page's world, in documents that may invoke commands.
// Each script is a file beside this one (page_shim.js, relay.js, adopt_document.js).
base::Result<std::string, std::string> page_shim_script(const LocalOrigin& local_origin,
                                                        bool local_pages_granted);

// Signs the shim's messages, posts them to the native handler and hands its replies back.
std::string_view relay_script();

// Hands the relay of the document that has just committed its token (hexadecimal, or
// empty for a document that may invoke nothing). Run in the relay's world. Fails for a
// token of other characters.
base::Result<std::string, std::string> adopt_document_script(std::string_view token);

}  // namespace shell::webkitgtk
