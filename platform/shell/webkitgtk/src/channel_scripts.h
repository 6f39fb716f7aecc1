#pragma once

// The page side of the command channel, injected at document start into the top frame
// only. The native message handler lives in a script world of its own, which page
// scripts (and every iframe) cannot enter; the page world gets `window.__hublot__`,
// whose `invoke` talks to the relay in that world through DOM events, each carrying one
// text: the JSON arguments, with large byte arrays packed as base64 beside them.

#include <string>
#include <string_view>

namespace shell::webkitgtk {

// The script world that holds the relay and sees the native message handler.
inline constexpr const char* kChannelWorld = "hublot-channel";
// The message handler's name, visible only inside that world.
inline constexpr const char* kChannelHandler = "hublot";

// Publishes `window.__hublot__` in the page's world, in documents that may invoke commands:
// the core's page channel, its frames sent to the relay unsigned.
std::string page_shim_script(bool local_pages_granted);

// Forwards the shim's frames, signed, to the native handler and its replies back.
std::string_view relay_script();

// Hands the relay of the document that has just committed its token (hexadecimal, or
// empty for a document that may invoke nothing). Run in the relay's world.
std::string adopt_document_script(std::string_view token);

}  // namespace shell::webkitgtk
