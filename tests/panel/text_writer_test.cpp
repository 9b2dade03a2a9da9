// The document's text writer: pieces fit whole or not at all, the text stays
// zero-terminated inside the buffer, numbers cover the whole 32-bit range,
// and held room is kept for the closing piece.
#include "panel/text_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

TEST(TextWriter, PieceThatDoesNotFitIsNotAppendedAtAll) {
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  kx::TextWriter out(buffer, sizeof buffer);
  EXPECT_TRUE(out.append("abc"));
  EXPECT_FALSE(out.append("defgh"));  // 8 characters would leave no zero byte
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(out.append("defg"));  // exactly the 7 characters of room
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(out.length(), 7u);
  EXPECT_FALSE(out.append("x"));
  EXPECT_TRUE(out.append(""));
  EXPECT_STREQ(buffer, "abcdefg");
}

TEST(TextWriter, NumbersOverTheWholeRange) {
  struct Case {
    std::int32_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-1, "-1"},
               {1000, "1000"},
               {INT_MAX, "2147483647"},
               {INT_MIN, "-2147483648"}};
  for (const Case& c : cases) {
    char buffer[32];
    kx::TextWriter out(buffer, sizeof buffer);
    EXPECT_TRUE(out.appendNumber(c.value));
    EXPECT_STREQ(buffer, c.text);
  }
  char small[11];  // room for 10 characters: INT_MAX fits, INT_MIN does not
  kx::TextWriter out(small, sizeof small);
  EXPECT_FALSE(out.appendNumber(INT_MIN));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(out.appendNumber(INT_MAX));
  EXPECT_STREQ(small, "2147483647");
}

TEST(TextWriter, ByteViewsAreCopiedAsTheyAre) {
  const std::uint8_t bytes[] = {'a', '<', '\'', 'b'};
  char buffer[6];
  kx::TextWriter out(buffer, sizeof buffer);
  EXPECT_TRUE(out.append(kx::ByteView(bytes, 4)));
  EXPECT_STREQ(buffer, "a<'b");
  EXPECT_FALSE(out.append(kx::ByteView(bytes, 2)));
  EXPECT_TRUE(out.append(kx::ByteView(bytes, 1)));
  EXPECT_STREQ(buffer, "a<'ba");
}

TEST(TextWriter, HeldRoomIsKeptUntilReleased) {
  char buffer[10];
  kx::TextWriter out(buffer, sizeof buffer);
  out.holdRoom(3);
  EXPECT_TRUE(out.append("abcdef"));
  EXPECT_FALSE(out.append("g"));
  out.releaseHeldRoom();
  EXPECT_TRUE(out.append("xyz"));
  EXPECT_STREQ(buffer, "abcdefxyz");
}

TEST(TextWriter, CutDropsTheTail) {
  char buffer[16];
  kx::TextWriter out(buffer, sizeof buffer);
  out.append("abcdef");
  out.cutTo(2);
  EXPECT_STREQ(buffer, "ab");
  out.cutTo(5);  // past the end: nothing changes
  EXPECT_STREQ(buffer, "ab");
  EXPECT_TRUE(out.append("c"));
  EXPECT_STREQ(buffer, "abc");
}

TEST(TextWriter, ZeroCapacityTakesNothing) {
  kx::TextWriter out(nullptr, 0);
  EXPECT_TRUE(out.append(""));
  EXPECT_FALSE(out.append("a"));
  EXPECT_FALSE(out.appendNumber(0));
  EXPECT_EQ(out.length(), 0u);
}

}  // namespace
