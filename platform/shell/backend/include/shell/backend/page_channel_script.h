#pragma once

// The engine-neutral part of the page object (`window.__hublot__`): turning an
// invocation's arguments into one request frame (page_request.h) and settling its promise
// from the reply. Each backend wraps it with what talks to its engine: how a frame leaves
// the page, how replies come back, and where the object is published.

#include <string_view>

namespace shell {

// A JavaScript function expression, `(function (send, document) { ... })`. Called with a
// function that hands one frame (a string) to the engine and the sending document's token
// (a string, or null where the engine's side adds it), it returns
// `{invoke: function (command, args), settle: function (id, reply)}`: `invoke` returns a
// promise that `settle` later resolves with `reply.value` when `reply.ok` is true, or
// rejects with the bare `reply.error`. Arguments holding functions, Symbols or BigInts
// reject at once, without a frame; so does a non-string command name.
std::string_view page_channel_script();

}  // namespace shell
