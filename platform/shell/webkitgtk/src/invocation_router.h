#pragma once

// The native end of the page command channel, independent of the engine: one page
// invocation goes through the permission layer, then the command handler, and comes
// back as one reply for the page's promise. Every refusal the shell itself makes is
// an English sentence; the handler's own replies pass through untouched.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/arguments.h"
#include "shell/invocation.h"
#include "shell/permissions.h"
#include "shell/web_view.h"

namespace shell::webkitgtk {

// The answer to one invocation: the resolved value or the rejection reason, as JSON text.
struct Reply {
  bool ok = false;
  std::string json;
};

// The scheme of the shell's local pages ("hublot://localhost/index.html").
inline constexpr std::string_view kLocalScheme = "hublot";

// Reads one invocation's arguments out of the engine's message. Called only once the
// invocation has been admitted: taking a large argument text out of the engine costs time
// on the UI thread that a refused invocation must not make it pay.
using ArgumentsReader = std::function<base::Result<InvokeArguments, std::string>()>;

class InvocationRouter {
 public:
  InvocationRouter(PermissionLayer permissions, CommandHandler handler)
      : permissions_(std::move(permissions)), handler_(handler) {}

  // Admits, decodes and dispatches one invocation sent by `web_view` of `window`.
  // Runs the handler to completion before it returns.
  Reply route(std::string command, const ArgumentsReader& read_arguments, Window& window,
              WebView& web_view) const;
  // The same, for arguments already at hand as JSON text.
  Reply route(std::string command, std::string arguments_json, Window& window,
              WebView& web_view) const;

 private:
  PermissionLayer permissions_;
  CommandHandler handler_;
};

// The packed texts of invocations that arrive in pieces ahead of their final message, for
// one web view. A single message of megabytes holds the UI thread for tens of milliseconds
// while the engine delivers it; pieces return to the main loop between them. What arrives
// here comes from the relay's private world, yet everything is checked: a piece must
// continue a call that started with piece 0, in order, within the bounds below, and any
// refused piece drops its call.
class ChunkedUploads {
 public:
  // Bounds per web view: a call's assembled text, and how many calls may be half sent.
  static constexpr std::size_t kMaxCallSize = std::size_t{4} << 20;
  static constexpr std::size_t kMaxCalls = 4;

  // Appends piece `index` of call `call`. Both come from a script, hence doubles: each
  // must be an integer from 0 to 2^53. Piece 0 opens the call; it must not be open yet.
  base::Result<void, std::string> append(double call, double index, std::string_view text);
  // Hands over the assembled text of `call` and forgets the call.
  base::Result<std::shared_ptr<const std::string>, std::string> take(double call);
  // Drops every half-sent call: the document that sent them is gone.
  void clear() { calls_.clear(); }
  std::size_t pending_calls() const { return calls_.size(); }
  // Every piece accepted so far: how often a call went in pieces shows in the figures.
  std::uint64_t pieces_accepted() const { return pieces_accepted_; }

 private:
  struct Call {
    std::uint64_t id = 0;
    std::uint64_t next = 0;  // the index the next piece must carry
    std::shared_ptr<std::string> text;
  };
  std::vector<Call> calls_;
  std::uint64_t pieces_accepted_ = 0;
};

// `text` as a JSON string literal, quotes included.
std::string json_quote(std::string_view text);

// The text handed back to the page for one reply: a JSON object with "ok" and either
// "value" or "error".
std::string reply_envelope(const Reply& reply);

}  // namespace shell::webkitgtk
