#pragma once

// The packed texts of invocations that arrive in pieces ahead of their final message, for
// one web view. A single message of megabytes holds the UI thread for tens of milliseconds
// while the engine delivers it; pieces return to the main loop between them. What arrives
// here comes from the channel's own script, yet everything is checked: a piece must
// continue a call that started with piece 0, in order, within the bounds below, and any
// refused piece drops its call. The pieces belong to the document that sent them: the
// view's lifecycle (view_lifecycle.h) clears them whenever another document commits or is
// shown again, and when that document's process or the view is gone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell {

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

 private:
  struct Call {
    std::uint64_t id = 0;
    std::uint64_t next = 0;  // the index the next piece must carry
    std::shared_ptr<std::string> text;
  };
  std::vector<Call> calls_;
};

}  // namespace shell
