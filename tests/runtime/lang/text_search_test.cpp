#include "runtime/lang/text_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace tobrix {
namespace {

TEST(TextSearchTest, Cases) {
  const struct {
    const char* haystack;
    const char* needle;
    bool found;
  } cases[] = {
      {"abc", "", false},
      {"", "a", false},
      {"abc", "abcd", false},
      {"abc", "abc", true},
      {"abc", "c", true},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab", "ab", true},
      {"abxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "ab", true},
      {"axxxxxxxxxxxxxxxxxbxxxxxxxxxxxxxxx", "ab", false},
      {"DISK DIS DISKETTE", "DISKE", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(containsText(c.haystack, c.needle), c.found) << c.haystack << " / " << c.needle;
  }
}

// Against memmem over every needle position and block boundary, with a
// small alphabet so that near misses are common.
TEST(TextSearchTest, AgreesWithMemmem) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string haystack(random() % 80, ' ');
    for (char& c : haystack) c = "ab\xC8"[random() % 3];
    std::string needle(1 + random() % 6, ' ');
    for (char& c : needle) c = "ab\xC8"[random() % 3];
    bool expected = ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
    ASSERT_EQ(containsText(haystack, needle), expected) << haystack << " / " << needle;
  }
}

}  // namespace
}  // namespace tobrix
