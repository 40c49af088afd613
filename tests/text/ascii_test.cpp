#include "text/ascii.h"

#include <gtest/gtest.h>

namespace tobrix {
namespace {

// Every byte value, at every alignment and tail length the word-at-a-time
// loop meets, against the one-byte rule.
TEST(AsciiTest, OnlyAsciiLettersChange) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (std::size_t offset = 0; offset < 9; ++offset) {
    std::string upper = all.substr(offset);
    std::string lower = upper;
    toUpperAscii(upper.data(), upper.size());
    toLowerAscii(lower.data(), lower.size());
    for (std::size_t i = 0; i < upper.size(); ++i) {
      char c = all[offset + i];
      ASSERT_EQ(upper[i], upperAscii(c)) << static_cast<int>(static_cast<unsigned char>(c));
      ASSERT_EQ(lower[i], lowerAscii(c)) << static_cast<int>(static_cast<unsigned char>(c));
    }
  }
  EXPECT_EQ(upperAscii('\x84'), '\x84');  // a-umlaut in code page 437 stays
  EXPECT_EQ(upperAscii('{'), '{');
  EXPECT_EQ(upperAscii('`'), '`');
  EXPECT_EQ(upperAscii(std::string_view("cd\\x\x84z")), "CD\\X\x84Z");
  EXPECT_TRUE(sameIgnoringAsciiCase("Tobrix.Dbf", "TOBRIX.DBF"));
  EXPECT_FALSE(sameIgnoringAsciiCase("\x84", "\x8E"));  // not letters of ours
  EXPECT_FALSE(sameIgnoringAsciiCase("A", "AB"));
}

}  // namespace
}  // namespace tobrix
