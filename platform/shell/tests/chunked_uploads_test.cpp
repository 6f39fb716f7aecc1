// The packed texts of one web view's invocations that arrive in pieces: how they assemble,
// what is refused, and the bounds a page cannot go past.

#include "shell/backend/chunked_uploads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "shell/arguments.h"

namespace shell {
namespace {

// A well-formed sequence: pieces in order, calls interleaved, each taken whole exactly once.
TEST(ChunkedUploads, AssemblesPiecesInOrderAndHandsEachCallOverOnce) {
  ChunkedUploads uploads;
  ASSERT_TRUE(uploads.append(1, 0, "AAAA").has_value());
  ASSERT_TRUE(uploads.append(2, 0, "xy").has_value());
  ASSERT_TRUE(uploads.append(1, 1, "BBBB").has_value());
  ASSERT_TRUE(uploads.append(1, 2, "C=").has_value());
  auto first = uploads.take(1);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(**first, "AAAABBBBC=");
  EXPECT_FALSE(uploads.take(1).has_value()) << "a call is handed over only once";
  EXPECT_FALSE(uploads.append(1, 3, "D").has_value()) << "a finished call takes no more";
  auto second = uploads.take(2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(**second, "xy");
  EXPECT_FALSE(uploads.take(2).has_value()) << "nothing is left once both are handed over";
  // An id may be used again once its call is over (a new document counts from 1 again).
  ASSERT_TRUE(uploads.append(1, 0, "E").has_value());
  EXPECT_EQ(**uploads.take(1), "E");
}

// Each sequence ends with one refused piece, after which the call it belongs to is gone:
// its final message then finds nothing.
TEST(ChunkedUploads, MalformedSequencesAreRefusedAndDropTheirCall) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Piece {
    double call;
    double index;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Piece> accepted;
    Piece refused;
  };
  const std::string big(ChunkedUploads::kMaxCallSize / 2, 'A');
  const std::vector<Case> cases{
      {"unknown call", {}, {7, 1, "AAAA"}},
      {"skipped index", {{7, 0, "AAAA"}}, {7, 2, "AAAA"}},
      {"repeated index", {{7, 0, "AAAA"}, {7, 1, "AAAA"}}, {7, 1, "AAAA"}},
      {"restarted call", {{7, 0, "AAAA"}}, {7, 0, "AAAA"}},
      {"empty piece", {{7, 0, "AAAA"}}, {7, 1, ""}},
      {"fractional index", {{7, 0, "AAAA"}}, {7, 0.5, "AAAA"}},
      {"negative index", {{7, 0, "AAAA"}}, {7, -1, "AAAA"}},
      {"NaN call", {}, {kNaN, 0, "AAAA"}},
      {"fractional call", {}, {7.5, 0, "AAAA"}},
      {"call above 2^53", {}, {18014398509481984.0, 0, "AAAA"}},
      {"over the bound", {{7, 0, big}, {7, 1, big}}, {7, 2, "A"}},
      {"first piece over the bound", {}, {7, 0, big + big + "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedUploads uploads;
    for (const Piece& piece : c.accepted) {
      ASSERT_TRUE(uploads.append(piece.call, piece.index, piece.text).has_value());
    }
    const auto refused = uploads.append(c.refused.call, c.refused.index, c.refused.text);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());
    EXPECT_FALSE(uploads.take(7).has_value());
    // Nothing of the dropped call is left: a new call of that id holds only its own text.
    ASSERT_TRUE(uploads.append(7, 0, "B").has_value());
    const auto fresh = uploads.take(7);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(**fresh, "B");
  }
}

TEST(ChunkedUploads, OnlyAFewCallsMayBeHalfSentAndClearingDropsThemAll) {
  ChunkedUploads uploads;
  for (std::size_t call = 0; call < ChunkedUploads::kMaxCalls; ++call) {
    ASSERT_TRUE(uploads.append(static_cast<double>(call), 0, "AAAA").has_value());
  }
  EXPECT_FALSE(uploads.append(100, 0, "AAAA").has_value());
  for (std::size_t call = 0; call < ChunkedUploads::kMaxCalls; ++call) {
    EXPECT_TRUE(uploads.append(static_cast<double>(call), 1, "BBBB").has_value())
        << "the others stay: " << call;
  }
  ASSERT_TRUE(uploads.take(0).has_value());
  EXPECT_TRUE(uploads.append(100, 0, "AAAA").has_value()) << "room again once one is over";
  uploads.clear();
  for (std::size_t call = 1; call < ChunkedUploads::kMaxCalls; ++call) {
    EXPECT_FALSE(uploads.take(static_cast<double>(call)).has_value()) << call;
  }
  EXPECT_FALSE(uploads.take(100).has_value());
  EXPECT_FALSE(uploads.append(100, 1, "AAAA").has_value());
}

// The assembled text outlives the uploads: the arguments keep views into it.
TEST(ChunkedUploads, AssembledTextsReadAsPackedMembers) {
  ChunkedUploads uploads;
  ASSERT_TRUE(uploads.append(3, 0, "AQ").has_value());
  ASSERT_TRUE(uploads.append(3, 1, "ID").has_value());
  auto text = uploads.take(3);
  ASSERT_TRUE(text.has_value());
  uploads.clear();
  auto args = InvokeArguments::from_json(R"({"bytes":[]})",
                                         {{"bytes", 3, std::string_view(**text), *text}});
  ASSERT_TRUE(args.has_value()) << args.error();
  text->reset();
  const auto bytes = args->bytes("c", "bytes");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace shell
