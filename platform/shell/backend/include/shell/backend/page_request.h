#pragma once

// One request of the page channel as the page object frames it (page_channel_script.h),
// read on the native side. The page object hands the engine one string:
//
//   "#" + header + "\n" + the argument text + the packed texts, end to end
//
// where the header is the JSON object {"id": N, "command": "...", "document": "...",
// "args": the argument text's length, "packed": [name, count, length, ...]} and every length
// counts UTF-16 code units, as the page's own strings do. Large byte arrays travel as
// base64 beside the argument text (InvokeArguments::PackedBytes), so a 2 MiB ticket is one
// message of about 2.8 million characters rather than one element per byte.
//
// Only the header is read at once: it names the command and the sending document, which is
// all an admission needs. The arguments, which may be megabytes, are decoded on demand.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/arguments.h"
#include "shell/backend/invocation_router.h"

namespace shell {

class PageRequest {
 public:
  // Reads the frame in `text`, which stays valid as long as `owner` is held. The error says
  // what is malformed; `id` of a refused frame is unknown, so nobody can be answered.
  static base::Result<PageRequest, std::string> parse(std::u16string_view text,
                                                      std::shared_ptr<const void> owner);

  // The page's number for the request, which its reply carries back.
  double id() const { return id_; }
  const std::string& command() const { return command_; }
  // The token of the document that sent the request, as its page object was given it.
  const std::string& document() const { return document_; }

  // The arguments: the text checked and each packed member put back in its place.
  base::Result<InvokeArguments, std::string> arguments() const;

 private:
  struct Packed {
    std::string key;
    std::uint64_t count = 0;
    std::size_t begin = 0;  // in text_
    std::size_t size = 0;
  };

  PageRequest() = default;

  std::u16string_view text_;
  std::shared_ptr<const void> owner_;
  double id_ = 0;
  std::string command_;
  std::string document_;
  std::size_t args_begin_ = 0;
  std::size_t args_size_ = 0;
  std::vector<Packed> packed_;
};

// The message that carries `reply` back to the page object of `document` for request `id`:
// {"hublot": {"document": "...", "id": N}, "reply": {"ok": ..., "value"|"error": ...}}.
// A page object settles only the replies addressed to its own document.
std::string page_reply_message(std::string_view document, double id, const Reply& reply);

}  // namespace shell
