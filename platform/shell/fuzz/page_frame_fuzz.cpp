// Random messages from a page: PageFrame::parse reads every one of them first, then the
// arguments, a piece's text and the reply must come out of whatever it accepted without a
// crash. The same message delivered as UTF-8 (WebKitGTK) and as UTF-16 (WebView2) must
// read alike, since every length in a header counts UTF-16 code units on both engines.
//
// Input: one byte of mode, then the message. Mode bit 0 set: the message is UTF-16, two
// bytes a code unit (little endian), lone surrogates and all; clear: the bytes are UTF-8
// as they are, and when they are valid UTF-8 their UTF-16 form is read as well. Mode bit 1
// set: the input after three more bytes is only the body, and the header is written here,
// a well-formed request whose argument length, packed count and packed length are those
// three bytes (bit 2: its packed texts came ahead in pieces), so that the body's reading
// is reached at once rather than after the fuzzer has found JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend/invocation_router.h"
#include "shell/backend/page_frame.h"
#include "text/utf.h"

namespace {

using shell::FrameText;
using shell::PageFrame;

// The assembled text a request whose packed texts came ahead in pieces is decoded with.
const auto kAssembled = std::make_shared<const std::string>("AAEC");

struct Read {
  bool ok = false;
  PageFrame::Kind kind = PageFrame::Kind::request;
  double id = 0;
  std::string command, document;
  bool arguments_ok = false;
};

Read read(FrameText text) {
  Read out;
  auto frame = PageFrame::parse(std::move(text));
  if (!frame) {
    const shell::MalformedFrame& malformed = frame.error();
    if (malformed.reason.empty()) std::abort();
    if (malformed.id) (void)shell::page_reply_message(malformed.document, *malformed.id, {});
    return out;
  }
  const PageFrame& f = frame.value();
  out.ok = true;
  out.kind = f.kind();
  out.id = f.id();
  out.command = f.command();
  out.document = f.document();
  if (f.kind() == PageFrame::Kind::piece) {
    (void)f.piece_text();
  } else {
    auto arguments = f.arguments(f.pieces() ? kAssembled : nullptr);
    out.arguments_ok = static_cast<bool>(arguments);
    if (arguments) {
      (void)arguments->string(f.command(), "printerName");
      (void)arguments->bytes(f.command(), "bytes");
    }
  }
  (void)shell::page_reply_message(f.document(), f.id(), {});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const bool utf16 = (mode & 1) != 0;
  std::string bytes;
  if ((mode & 2) != 0) {
    if (size < 4) return 0;
    bytes = "#{\"id\":7,\"command\":\"print_raw\",\"document\":\"d\",\"args\":" +
            std::to_string(data[1]) + ",\"packed\":[\"bytes\"," + std::to_string(data[2]) + "," +
            std::to_string(data[3]) + "]" + ((mode & 4) != 0 ? ",\"pieces\":3}\n" : "}\n");
    if (utf16) {  // the header as UTF-16 too
      std::string wide;
      for (const char c : bytes) {
        wide.push_back(c);
        wide.push_back('\0');
      }
      bytes = std::move(wide);
    }
    bytes.append(reinterpret_cast<const char*>(data + 4), size - 4);
  } else {
    bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  if (utf16) {
    auto units = std::make_shared<std::u16string>();
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      units->push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    (void)read(FrameText::utf16(*units, units));
    return 0;
  }
  auto utf8 = std::make_shared<const std::string>(bytes);
  const Read as_utf8 = read(FrameText::utf8(*utf8, utf8));
  if (!text::is_valid_utf8(*utf8)) return 0;
  auto units = std::make_shared<const std::u16string>(text::utf8_to_utf16(*utf8));
  const Read as_utf16 = read(FrameText::utf16(*units, units));
  if (as_utf8.ok != as_utf16.ok || as_utf8.kind != as_utf16.kind || as_utf8.id != as_utf16.id ||
      as_utf8.command != as_utf16.command || as_utf8.document != as_utf16.document ||
      as_utf8.arguments_ok != as_utf16.arguments_ok) {
    std::abort();
  }
  return 0;
}
