#include "shell/backend/page_channel_script.h"

#include "shell/backend/chunked_uploads.h"
#include "shell/backend/page_template.h"

namespace shell {
namespace embedded {
extern const std::string_view page_channel_js;  // page_channel.js
}

// page_channel.js keeps its own references to the built-ins it uses, taken when it runs, so a
// page that later replaces JSON, Promise or String's methods breaks only itself.
//
// Arguments are serialised once, as JSON text. JSON.stringify silently drops functions and
// Symbols (or yields undefined for them), which would send another object than the caller
// wrote; the replacer turns them, and BigInts, into a rejection instead.
//
// A ticket is a top-level array of millions of small integers: as JSON text about 3.6
// characters a byte, and an engine's message path grows dear with the text's length. So
// each top-level member that is a long array of integers 0..255 travels beside the text
// as base64 (1.33 characters a byte), leaving [] in its place; the native end puts it back
// and reads the arguments exactly as the full text. An array with anything else in it
// stays in the text, where the native decoder refuses it. -0 passes as 0, as
// JSON.stringify writes it.
//
// Where the engine wants them (pieceSize > 0), packed texts longer than one piece go ahead
// in pieces, each answered before the next goes, up to the native end's bound on one call;
// the request itself then carries the argument text alone. Messages leave in the order
// their requests came: one that comes while pieces are on their way waits.
base::Result<std::string, std::string> page_channel_script() {
  const auto pieces_at_most = static_cast<std::int64_t>(ChunkedUploads::kMaxCallSize);
  return fill_template(embedded::page_channel_js,
                       {{"PIECES_AT_MOST", TemplateValue::js_number(pieces_at_most)}});
}

}  // namespace shell
