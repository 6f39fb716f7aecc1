// The local pages built into an application: found by their exact path, served as the
// build stored them, and never served in part.

#include "shell/backend/local_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stored_pages.h"

namespace shell {
namespace {

using namespace stored_pages;

TEST(LocalPagesTest, UnknownPathIsRefused) {
  const Bytes stored = {'x'};
  LocalPages pages({html_page("/index.html", stored)});
  // Near misses of the one stored path: another case, no leading slash, a trailing slash. Even "/"
  // finds nothing, because the lookup has no notion of a default page; LocalSite is what answers
  // the root with /index.html.
  for (const char* path : {"/other.html", "", "/", "index.html", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_EQ(pages.find(path), nullptr) << path;
    auto served = pages.serve(path);
    ASSERT_FALSE(served) << path;
    EXPECT_NE(served.error().find("no local page"), std::string::npos);
  }
  // A table with no pages refuses like any other and needs no special handling by the caller.
  EXPECT_FALSE(LocalPages({}).serve("/index.html"));
}

TEST(LocalPagesTest, FindsThePageByExactPath) {
  const Bytes a = {'a'}, b = {'b'};
  LocalPages pages({html_page("/index.html", a), LocalPage{"/styles.css", "text/css", b}});
  const LocalPage* found = pages.find("/styles.css");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->mime_type, "text/css");
  // Compares the addresses and not just the bytes: a page refers to the caller's storage without
  // copying it, so a and b must outlive pages.
  EXPECT_EQ(found->stored.data(), b.data());
}

#ifdef _WIN32

// Windows builds store the pages as they are.
TEST(LocalPagesTest, ServesStoredBytesUnchanged) {
  // Includes a zero byte and bytes above 0x7F. The expected string is built from iterators, so the
  // zero does not cut it short and all eight bytes are compared.
  const Bytes stored = {'<', 'p', '>', 0xE2, 0x80, 0xA6, 0x00, '\n'};
  LocalPages pages({html_page("/index.html", stored)});
  auto served = pages.serve("/index.html");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(*served, std::string(stored.begin(), stored.end()));
}

#else

// Streams written by the brotli tool at quality 11.
const Bytes kTenThousandA = {0x1f, 0x0f, 0x27, 0xf8, 0x25, 0xc2, 0xe2,
                             0xb1, 0x40, 0x20, 0xd9, 0x03, 0x00};
// An empty page still takes one byte of stream. Storing no bytes at all is a different case,
// refused below as corrupt.
const Bytes kEmpty = {0x3f};
// 17,000,000 zero bytes: far more than any local page.
const Bytes kSeventeenMegabytesOfZeros = {0xcf, 0xff, 0xff, 0x7f, 0xf8, 0x27, 0x00, 0xe2, 0xb1,
                                          0x40, 0x20, 0xf7, 0xfe, 0xbf, 0x7e, 0xcc, 0x06, 0xff,
                                          0x04, 0x40, 0x1c, 0x16, 0x00, 0xe8, 0x77, 0x0d, 0x00};

TEST(LocalPagesTest, ServesDecompressedContent) {
  struct Case {
    const char* name;
    const Bytes& stored;
    std::string expected;
  };
  // The second row turns 13 stored bytes into 10,000 characters, so the decoder has to go round
  // its output loop more than once and join the parts in order.
  const Case cases[] = {
      {"paragraph", kStoredParagraph, kParagraphText},
      {"output larger than one decoding buffer", kTenThousandA, std::string(10000, 'a')},
      {"empty page", kEmpty, ""},
  };
  for (const Case& c : cases) {
    LocalPages pages({html_page("/index.html", c.stored)});
    auto served = pages.serve("/index.html");
    ASSERT_TRUE(served) << c.name << ": " << served.error();
    EXPECT_EQ(*served, c.expected) << c.name;
  }
}

TEST(LocalPagesTest, CorruptStoredDataIsRefused) {
  // Only the first ten bytes of a good stream: the decoder runs out of input before the end, and
  // whatever it has produced so far must not be served.
  const Bytes truncated(kStoredParagraph.begin(), kStoredParagraph.begin() + 10);
  // One extra byte after a complete stream. The content before it decodes fully, so this is
  // refused only if the unused input is checked for.
  Bytes trailing = kStoredParagraph;
  trailing.push_back(0x00);
  Bytes flipped = kStoredParagraph;
  // Inverts all eight bits of the second byte and leaves the length unchanged.
  flipped[1] ^= 0xff;
  struct Case {
    const char* name;
    Bytes stored;
  };
  // The last row differs from the others: its 27 bytes are a complete stream, refused for the size
  // of what it expands to. The plain text row shows that a page stored uncompressed is not passed
  // through as it is on this platform.
  const Case cases[] = {
      {"nothing stored", {}},
      {"truncated stream", truncated},
      {"bytes after the end of the stream", trailing},
      {"damaged header", flipped},
      {"not Brotli at all", Bytes(64, 0xff)},
      {"plain text", Bytes(kParagraphText.begin(), kParagraphText.end())},
      {"more than any page", kSeventeenMegabytesOfZeros},
  };
  for (const Case& c : cases) {
    LocalPages pages({html_page("/index.html", c.stored)});
    auto served = pages.serve("/index.html");
    ASSERT_FALSE(served) << c.name << " was served as " << served->size() << " bytes";
    // The error must name the page, so that a failure can be traced to the stored file at fault.
    EXPECT_NE(served.error().find("/index.html"), std::string::npos) << served.error();
  }
}

#endif

}  // namespace
}  // namespace shell
