#pragma once

// The one protocol of the page channel, on every engine. The page object
// (page_channel_script.h) hands the engine one string per message:
//
//   "#" + header + "\n" + body
//
// where the header is a JSON object and every length in it counts UTF-16 code units, as the
// page's own strings do. Two kinds of message:
//
//   request  {"id": N, "command": "...", "document": "...", "args": L,
//             "packed": [name, count, length, ...], "pieces": C?}
//            body: the argument text (L units), then the packed texts end to end. Large
//            byte arrays travel as base64 beside the argument text
//            (InvokeArguments::PackedBytes): a 2 MiB ticket is one message of about 2.8
//            million characters rather than one element per byte. With "pieces", the
//            packed texts came ahead as call C's pieces and the body is the argument text
//            alone.
//   piece    {"id": N, "piece": C, "index": I, "command": "...", "document": "..."}
//            body: the next stretch of call C's packed texts. A single message of
//            megabytes holds the UI thread while some engines deliver it; pieces return to
//            the main loop between them.
//
// "document" is the token the shell handed the sending document. Where the channel's own
// part in the document lives out of the page scripts' reach (WebKitGTK's script world), it
// signs each message with "document" and "address" (the document's own address, read
// there); elsewhere the engine reports the sender's address and the header's is ignored.
//
// Every message with a readable id is answered, addressed to its document:
//   {"hublot": {"document": "...", "id": N}, "reply": {"ok": true, "value": ...}}
//   {"hublot": {"document": "...", "id": N}, "reply": {"ok": false, "error": ...}}
//
// Only the header is read at once: it names the command and the sending document, which is
// all an admission needs. The arguments, which may be megabytes, are decoded on demand, in
// place: a UTF-8 message's texts are never copied before decoding.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "shell/arguments.h"
#include "shell/backend/invocation_router.h"

namespace shell {

// One message as the engine delivered it: UTF-16 (WebView2) or UTF-8 (WebKitGTK), kept
// alive by `owner` for as long as the frame or arguments read from it are held.
class FrameText {
 public:
  static FrameText utf16(std::u16string_view text, std::shared_ptr<const void> owner) {
    return FrameText(text, std::move(owner));
  }
  static FrameText utf8(std::string_view text, std::shared_ptr<const void> owner) {
    return FrameText(text, std::move(owner));
  }

  const std::variant<std::u16string_view, std::string_view>& text() const { return text_; }
  const std::shared_ptr<const void>& owner() const { return owner_; }

 private:
  template <class View>
  FrameText(View text, std::shared_ptr<const void> owner) : text_(text), owner_(std::move(owner)) {}

  std::variant<std::u16string_view, std::string_view> text_;
  std::shared_ptr<const void> owner_;
};

// A message that cannot be read. Its id and document are known when the header could be
// read that far, so that the page's promise is still settled.
struct MalformedFrame {
  std::optional<double> id;
  std::string document;
  std::string reason;
};

class PageFrame {
 public:
  enum class Kind { request, piece };

  static base::Result<PageFrame, MalformedFrame> parse(FrameText text);

  Kind kind() const { return kind_; }
  // The page's number for the message, which its reply carries back.
  double id() const { return id_; }
  const std::string& command() const { return command_; }
  // The token of the document that sent the message.
  const std::string& document() const { return document_; }
  // The document's address as the channel's own part signed it; empty when unsigned.
  const std::string& signed_address() const { return address_; }

  // Request: the call whose packed texts came ahead in pieces, if any.
  const std::optional<double>& pieces() const { return pieces_; }
  // Request: the arguments, the text checked and each packed member put back in its place.
  // `assembled` holds the packed texts when they came in pieces.
  base::Result<InvokeArguments, std::string> arguments(
      const std::shared_ptr<const std::string>& assembled = nullptr) const;

  // Piece: which call, and which of its pieces.
  double call() const { return call_; }
  double index() const { return index_; }
  // Piece: its text as bytes. Base64 is ASCII; any other character becomes a byte the
  // decoder refuses.
  std::string piece_text() const;

 private:
  struct Packed {
    std::string key;
    std::uint64_t count = 0;
    std::size_t begin = 0;  // in code units of the text, or of `assembled`
    std::size_t size = 0;
  };

  PageFrame() = default;

  FrameText text_ = FrameText::utf8({}, nullptr);
  Kind kind_ = Kind::request;
  double id_ = 0;
  std::string command_;
  std::string document_;
  std::string address_;
  std::optional<double> pieces_;
  double call_ = 0;
  double index_ = 0;
  std::size_t body_begin_ = 0;  // code units
  std::size_t args_end_ = 0;
  std::vector<Packed> packed_;  // offsets into the text, or into `assembled` with pieces
  std::uint64_t packed_units_ = 0;
};

// The message that carries `reply` back to the page object of `document` for message `id`.
std::string page_reply_message(std::string_view document, double id, const Reply& reply);

}  // namespace shell
