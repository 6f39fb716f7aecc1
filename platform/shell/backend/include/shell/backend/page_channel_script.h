#pragma once

// The engine-neutral part of the page object (`window.__hublot__`): turning an invocation's
// arguments into the channel's messages (page_frame.h), sending large ones in pieces where
// the engine wants them, keeping them in order, and settling each promise from its reply.
// Each backend wraps it with what talks to its engine: how a message leaves the page, how
// replies come back, and where the object is published.

#include <string>

#include "base/result.h"

namespace shell {

// A JavaScript function expression, `(function (send, documentToken, pieceSize) { ... })`.
// Called with a function that hands one message (a string) to the engine, the sending
// document's token (a string, or null where the channel's own part signs the messages
// instead) and the longest piece an engine wants (0: never in pieces), it returns
// `{invoke: function (command, args), receive: function (message), adopt: function (token)}`.
//
// `invoke` returns a promise that the reply to its request settles: resolved with
// `reply.value` when `reply.ok` is true, rejected with the bare `reply.error` otherwise.
// Arguments holding functions, Symbols or BigInts reject at once, without a message; so
// does a non-string command name. `receive` takes one reply message as an object; with a
// token, only the replies addressed to a token this object has held count. `adopt` gives
// the object the token of the document it lives in, when the shell hands it a new one.
// (platform/shell/src/page_channel.js, with the native end's bound on pieces filled in.)
base::Result<std::string, std::string> page_channel_script();

}  // namespace shell
