#include "shell/backend/page_request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text/utf.h"

namespace shell {
namespace {

std::shared_ptr<const std::u16string> held(std::string_view utf8) {
  return std::make_shared<const std::u16string>(text::utf8_to_utf16(utf8));
}

base::Result<PageRequest, std::string> parse(const std::shared_ptr<const std::u16string>& text) {
  return PageRequest::parse(*text, text);
}

TEST(PageRequest, ReadsHeaderArgumentsAndPackedBytes) {
  // "AAH/" is the base64 of 00 01 FF; the argument text keeps [] in the member's place.
  const auto text = held(
      "#{\"id\":7,\"command\":\"print_raw\",\"document\":\"ab12\",\"args\":35,"
      "\"packed\":[\"bytes\",3,4]}\n{\"printerName\":\"Caisse\",\"bytes\":[]}AAH/");
  auto request = parse(text);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->id(), 7);
  EXPECT_EQ(request->command(), "print_raw");
  EXPECT_EQ(request->document(), "ab12");
  auto arguments = request->arguments();
  ASSERT_TRUE(arguments) << arguments.error();
  EXPECT_EQ(*arguments->string("print_raw", "printerName"), "Caisse");
  EXPECT_EQ(*arguments->bytes("print_raw", "bytes"), (std::vector<std::uint8_t>{0, 1, 0xFF}));
}

TEST(PageRequest, LengthsCountUtf16UnitsOfNonAsciiArguments) {
  // "é" is one unit, "😀" two: the page's own string lengths.
  const auto text = held(
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":11,\"packed\":[]}\n"
      "{\"n\":\"é😀\"}");
  auto request = parse(text);
  ASSERT_TRUE(request) << request.error();
  auto arguments = request->arguments();
  ASSERT_TRUE(arguments) << arguments.error();
  EXPECT_EQ(*arguments->string("c", "n"), "é😀");
}

TEST(PageRequest, RefusesMalformedFrames) {
  const std::string header_end = ",\"packed\":[]}\n{}";
  const std::vector<std::string> frames = {
      "",
      "{\"id\":1}",                                                                 // no frame mark
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[]}",  // no newline
      "#[1]\n{}",                                                                   // not an object
      "#{\"command\":\"c\",\"document\":\"d\",\"args\":2" + header_end,             // no id
      "#{\"id\":1,\"command\":2,\"document\":\"d\",\"args\":2" + header_end,      // numeric command
      "#{\"id\":1,\"command\":\"c\",\"args\":2" + header_end,                     // no document
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":3" + header_end,  // args too long
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":1" + header_end,  // text left over
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":-1" + header_end,  // negative
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2.5" + header_end,
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[\"b\",1]}\n{}",
      "#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":2,\"packed\":[\"b\",1,9]}\n{}AQ==",
  };
  for (const std::string& frame : frames) {
    EXPECT_FALSE(parse(held(frame))) << frame;
  }
}

TEST(PageRequest, PackedTextThatIsNotTheCountOfBytesIsRefusedOnReading) {
  const std::vector<std::string> packed = {"AAH/AA==", "AAH", "AAH\xC3\xA9"};
  for (const std::string& base64 : packed) {
    const std::string args = "{\"bytes\":[]}";
    const auto text = held("#{\"id\":1,\"command\":\"c\",\"document\":\"d\",\"args\":" +
                           std::to_string(args.size()) + ",\"packed\":[\"bytes\",3," +
                           std::to_string(text::utf16_length(base64)) + "]}\n" + args + base64);
    auto request = parse(text);
    ASSERT_TRUE(request) << base64 << ": " << request.error();
    EXPECT_FALSE(request->arguments()) << base64;
  }
}

TEST(PageRequest, ReplyIsAddressedToTheSendingDocument) {
  EXPECT_EQ(
      page_reply_message("ab12", 7, Reply{true, "[1,2]"}),
      "{\"hublot\":{\"document\":\"ab12\",\"id\":7},\"reply\":{\"ok\":true,\"value\":[1,2]}}");
  EXPECT_EQ(page_reply_message("ab12", 9007199254740991.0, Reply{false, "\"non\""}),
            "{\"hublot\":{\"document\":\"ab12\",\"id\":9007199254740991},"
            "\"reply\":{\"ok\":false,\"error\":\"non\"}}");
}

}  // namespace
}  // namespace shell
