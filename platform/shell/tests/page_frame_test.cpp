#include "shell/backend/page_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text/utf.h"

namespace shell {
namespace {

// Every frame is read as each engine delivers it: UTF-16 (WebView2) and UTF-8 (WebKitGTK).
enum class Encoding { utf16, utf8 };
constexpr Encoding kEncodings[] = {Encoding::utf16, Encoding::utf8};

FrameText frame(std::string_view utf8, Encoding encoding) {
  if (encoding == Encoding::utf16) {
    auto held = std::make_shared<const std::u16string>(text::utf8_to_utf16(utf8));
    return FrameText::utf16(*held, held);
  }
  auto held = std::make_shared<const std::string>(utf8);
  return FrameText::utf8(*held, held);
}

const char* name(Encoding encoding) { return encoding == Encoding::utf16 ? "UTF-16" : "UTF-8"; }

base::Result<PageFrame, MalformedFrame> parse(std::string_view utf8, Encoding encoding) {
  return PageFrame::parse(frame(utf8, encoding));
}

TEST(PageFrame, ReadsHeaderArgumentsAndPackedBytes) {
  for (const Encoding encoding : kEncodings) {
    SCOPED_TRACE(name(encoding));
    // "AAH/" is the base64 of 00 01 FF; the argument text keeps [] in the member's place.
    auto request = parse(
        "#{\"id\":7,\"command\":\"print_raw\",\"document\":\"ab12\",\"args\":35,"
        "\"packed\":[\"bytes\",3,4]}\n{\"printerName\":\"Caisse\",\"bytes\":[]}AAH/",
        encoding);
    ASSERT_TRUE(request) << request.error().reason;
    EXPECT_EQ(request->kind(), PageFrame::Kind::request);
    EXPECT_EQ(request->id(), 7);
    EXPECT_EQ(request->command(), "print_raw");
    EXPECT_EQ(request->document(), "ab12");
    EXPECT_EQ(request->signed_address(), "");
    auto arguments = request->arguments();
    ASSERT_TRUE(arguments) << arguments.error();
    EXPECT_EQ(*arguments->string("print_raw", "printerName"), "Caisse");
    EXPECT_EQ(*arguments->bytes("print_raw", "bytes"), (std::vector<std::uint8_t>{0, 1, 0xFF}));
  }
}

TEST(PageFrame, LengthsCountUtf16UnitsWhateverTheEncoding) {
  for (const Encoding encoding : kEncodings) {
    SCOPED_TRACE(name(encoding));
    // "é" is one unit, "😀" two: the page's own string lengths. The packed text after them
    // starts where the units say, not where the bytes would.
    auto request = parse(
        "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":22,\"packed\":[\"b\",3,4]}\n"
        "{\"n\":\"é😀\",\"b\":[]}{\"é\":1}AAH/"
        "",
        encoding);
    ASSERT_FALSE(request) << "the argument text is 18 units, not 22";
    request = parse(
        "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":18,\"packed\":[\"b\",3,4]}\n"
        "{\"n\":\"é😀\",\"b\":[]}AAH/",
        encoding);
    ASSERT_TRUE(request) << request.error().reason;
    auto arguments = request->arguments();
    ASSERT_TRUE(arguments) << arguments.error();
    EXPECT_EQ(*arguments->string("c", "n"), "é😀");
    EXPECT_EQ(*arguments->bytes("c", "b"), (std::vector<std::uint8_t>{0, 1, 0xFF}));
  }
}

TEST(PageFrame, ReadsPiecesAndRequestsWhosePackedTextsCameAhead) {
  for (const Encoding encoding : kEncodings) {
    SCOPED_TRACE(name(encoding));
    auto piece = parse(
        "#{\"id\":4,\"piece\":2,\"index\":0,\"command\":\"print_raw\",\"document\":\"ab\","
        "\"address\":\"https://app.example/app/\"}\nAAH/",
        encoding);
    ASSERT_TRUE(piece) << piece.error().reason;
    EXPECT_EQ(piece->kind(), PageFrame::Kind::piece);
    EXPECT_EQ(piece->id(), 4);
    EXPECT_EQ(piece->call(), 2);
    EXPECT_EQ(piece->index(), 0);
    EXPECT_EQ(piece->piece_text(), "AAH/");
    EXPECT_EQ(piece->signed_address(), "https://app.example/app/");

    auto request = parse(
        "#{\"id\":5,\"command\":\"print_raw\",\"document\":\"ab\",\"args\":12,"
        "\"packed\":[\"bytes\",3,4],\"pieces\":2}\n{\"bytes\":[]}",
        encoding);
    ASSERT_TRUE(request) << request.error().reason;
    ASSERT_EQ(request->pieces(), 2);
    const auto assembled = std::make_shared<const std::string>("AAH/");
    auto arguments = request->arguments(assembled);
    ASSERT_TRUE(arguments) << arguments.error();
    EXPECT_EQ(*arguments->bytes("print_raw", "bytes"), (std::vector<std::uint8_t>{0, 1, 0xFF}));
    EXPECT_FALSE(request->arguments(nullptr)) << "the pieces never came";
    EXPECT_FALSE(request->arguments(std::make_shared<const std::string>("AAH/AAAA")))
        << "pieces that belong to no member";
  }
}

TEST(PageFrame, RefusesMalformedFramesAndNamesTheirNumberWhenItCanBeRead) {
  const std::string header_end = ",\"packed\":[]}\n{}";
  struct Case {
    std::string frame;
    bool numbered;  // the reply can be addressed
  };
  const std::vector<Case> cases = {
      {"", false},
      {"{\"id\":1}", false},  // no mark
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[]}", false},
      {"#[1]\n{}", false},                                                        // not an object
      {"#{\"command\":\"c\",\"document\":\"d\",\"args\":2" + header_end, false},  // no id
      {"#{\"id\":\"1\",\"command\":\"c\",\"document\":\"d\",\"args\":2" + header_end, false},
      {"#{\"id\":1,\"command\":2,\"document\":\"d\",\"args\":2" + header_end, true},
      {"#{\"id\":1,\"command\":\"c\",\"args\":2" + header_end, true},  // no document
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":3" + header_end, true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":1" + header_end, true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":-1" + header_end, true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2.5" + header_end, true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[\"b\",1]}\n{}",
       true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[\"b\",1,9]}\n{}AQ==",
       true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[],\"pieces\":\"x\"}"
       "\n{}",
       true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[],\"pieces\":1}"
       "\n{}AQ==",
       true},  // with pieces the body is the argument text alone
      {"#{\"id\":1,\"piece\":1,\"command\":\"c\",\"document\":\"d\"}\nAQ==", true},  // no index
      // A count that ends inside "😀" (two UTF-16 units), whatever text takes the rest: after
      // the argument text, after a packed text.
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":3,\"packed\":[\"b\",1,2]}\n{}😀A",
       true},
      {"#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,"
       "\"packed\":[\"b\",1,1,\"c\",1,1]}\n{}😀",
       true},
  };
  for (const Encoding encoding : kEncodings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name(encoding)) + ": " + c.frame);
      const auto refused = parse(c.frame, encoding);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().id.has_value(), c.numbered);
      EXPECT_EQ(refused.error().reason.rfind("The invocation is malformed: ", 0), 0u);
    }
  }
  // A UTF-8 count that would end inside a character is cut short, not split.
  EXPECT_FALSE(parse("#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":1,\"packed\":[]}\n😀",
                     Encoding::utf8));
}

TEST(PageFrame, PackedTextThatIsNotTheCountOfBytesIsRefusedOnReading) {
  const std::vector<std::string> packed = {"AAH/AA==", "AAH", "AAH\xC3\xA9"};
  for (const Encoding encoding : kEncodings) {
    for (const std::string& base64 : packed) {
      SCOPED_TRACE(std::string(name(encoding)) + ": " + base64);
      const std::string args = "{\"bytes\":[]}";
      auto request = parse("#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":" +
                               std::to_string(args.size()) + ",\"packed\":[\"bytes\",3," +
                               std::to_string(text::utf16_length(base64)) + "]}\n" + args + base64,
                           encoding);
      ASSERT_TRUE(request) << request.error().reason;
      EXPECT_FALSE(request->arguments());
    }
  }
}

TEST(PageFrame, ReplyIsAddressedToTheSendingDocument) {
  EXPECT_EQ(
      page_reply_message("ab12", 7, Reply{true, *JsonText::parse("[1,2]")}),
      "{\"hublot\":{\"document\":\"ab12\",\"id\":7},\"reply\":{\"ok\":true,\"value\":[1,2]}}");
  EXPECT_EQ(page_reply_message("ab12", 9007199254740991.0, Reply::refused("non")),
            "{\"hublot\":{\"document\":\"ab12\",\"id\":9007199254740991},"
            "\"reply\":{\"ok\":false,\"error\":\"non\"}}");
}

}  // namespace
}  // namespace shell
