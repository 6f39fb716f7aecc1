// The registry of the tokens each committed document is given: which token counts now, and
// which ones a document shown again from history gets back.

#include "shell/backend/committed_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace shell {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// A token goes into a script and a JSON text: printable, hexadecimal. Guessing one must be
// hopeless: at least 128 bits, and no digit of it the same from one document to the next,
// as a counter's or a fixed prefix's would be.
TEST(CommittedDocument, EachCommitHandsOutAFreshTokenAndRetiresThePreviousOne) {
  CommittedDocument document;
  EXPECT_FALSE(document.admits("")) << "nothing has committed";
  std::vector<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto token = document.commit("https://app.example/app/", true);
    ASSERT_TRUE(token.has_value());
    EXPECT_GE(token->size() * 4, 128u) << *token;
    EXPECT_EQ(token->find_first_not_of(kHexDigits), std::string::npos) << *token;
    EXPECT_TRUE(document.admits(*token));
    for (const std::string& old : seen) EXPECT_FALSE(document.admits(old));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), *token), 0) << "a token came twice";
    seen.push_back(*token);
  }
  const std::size_t length = seen.front().size();
  for (std::size_t at = 0; at < length; ++at) {
    std::set<char> digits;
    for (const std::string& token : seen) {
      ASSERT_EQ(token.size(), length) << "every token is as hard to guess";
      digits.insert(token[at]);
    }
    EXPECT_GT(digits.size(), 1u) << "digit " << at << " is the same in every token";
  }
  std::string altered = seen.back();
  altered.back() = altered.back() == '0' ? '1' : '0';
  EXPECT_FALSE(document.admits(altered));
  EXPECT_FALSE(document.admits(seen.back() + "0"));
  EXPECT_FALSE(document.admits(seen.back().substr(0, seen.back().size() - 1)));
  EXPECT_FALSE(document.admits(""));
  document.revoke();
  EXPECT_FALSE(document.admits(seen.back()));
}

// A document the engine shows again from its history keeps the token it was given; one it
// never left, or one left longer ago than the view remembers, does not come back.
TEST(CommittedDocument, ADocumentBackFromHistoryKeepsItsTokenAndOnlyThatOne) {
  const std::string app = "https://app.example/app/";
  const std::string other = "https://autre.example/";
  CommittedDocument document;
  const std::string first = *document.commit(app, true);
  const std::string second = *document.commit(other, true);
  EXPECT_FALSE(document.admits(first));

  ASSERT_TRUE(document.restore(app)) << "back to the application";
  EXPECT_TRUE(document.admits(first));
  EXPECT_FALSE(document.admits(second)) << "the page left is not heard";
  ASSERT_TRUE(document.restore(other)) << "forward again";
  EXPECT_TRUE(document.admits(second));
  EXPECT_FALSE(document.restore("https://app.example/app/jamais")) << "never shown here";
  EXPECT_TRUE(document.admits(second)) << "a refused return changes nothing";

  // A document that may invoke nothing (an error page) is left too, with no token to give.
  EXPECT_TRUE(document.commit(app + "hors-ligne", false)->empty());
  EXPECT_FALSE(document.admits(second));
  ASSERT_TRUE(document.restore(other));
  EXPECT_TRUE(document.admits(second));

  // Only the last few documents are remembered: as many as kRemembered, not one more.
  CommittedDocument remembering;
  const std::string kept = *remembering.commit(app, true);
  for (std::size_t i = 1; i < CommittedDocument::kRemembered; ++i) {
    ASSERT_TRUE(remembering.commit(app + std::to_string(i), true));
  }
  ASSERT_TRUE(remembering.commit(other, true));
  ASSERT_TRUE(remembering.restore(app)) << "the oldest of kRemembered documents left";
  EXPECT_TRUE(remembering.admits(kept));
  CommittedDocument busy;
  const std::string oldest = *busy.commit(app, true);
  for (std::size_t i = 0; i <= CommittedDocument::kRemembered; ++i) {
    ASSERT_TRUE(busy.commit(app + std::to_string(i), true));
  }
  EXPECT_FALSE(busy.restore(app));
  EXPECT_FALSE(busy.admits(oldest));

  // When the process that held them is gone, none of them can come back.
  document.revoke();
  EXPECT_FALSE(document.restore(app));
  EXPECT_FALSE(document.admits(first));
}

}  // namespace
}  // namespace shell
