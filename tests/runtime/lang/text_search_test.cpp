#include "runtime/lang/text_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "runtime/lang/text_case.h"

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

// What the general evaluator answers: the needle in an upper-cased copy.
bool inUpperCopy(std::string haystack, const std::string& needle) {
  toUpperAscii(haystack.data(), haystack.size());
  return containsText(haystack, needle);
}

TEST(UpperCasedSearchTest, Cases) {
  const struct {
    const char* haystack;
    const char* needle;
    bool found;
  } cases[] = {
      {"A disk tool", "DISK", true},
      {"A DiSk tool", "DISK", true},
      {"A disk tool", "disk", false},  // UPPER leaves no small letter to find
      {"A disk tool", "", false},
      {"", "D", false},
      {"[`{@", "[`{@", true},  // the neighbours of the letters are themselves
      {"{", "[", false},
      {"`", "@", false},
      {"\x82t\x82", "\x82T\x82", true},  // code page 437 letters are not folded
      {"\x82t\x82", "\x90T\x90", false},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab", "AB",
       true},
      {"abxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "AB",
       true},
      {"axxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxbxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "AB", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCasedSearch(c.needle).foundIn(c.haystack), c.found)
        << c.haystack << " / " << c.needle;
  }
}

// Every needle byte against every haystack byte, alone and inside a text
// long enough for the wide search, as UPPER and then $ would answer.
TEST(UpperCasedSearchTest, EveryByteAsUpperThenContains) {
  for (int n = 0; n < 256; ++n) {
    const std::string needle(1, static_cast<char>(n));
    const std::string pair = needle + "Q";
    const UpperCasedSearch one(needle), two(pair);
    for (int h = 0; h < 256; ++h) {
      const std::string alone(1, static_cast<char>(h));
      const std::string inside = std::string(45, '.') + alone + "q" + std::string(20, '.');
      ASSERT_EQ(one.foundIn(alone), inUpperCopy(alone, needle)) << n << " in " << h;
      ASSERT_EQ(two.foundIn(inside), inUpperCopy(inside, pair)) << n << " in " << h;
    }
  }
}

// Random texts of letters of both cases, their neighbours and bytes above
// 127, at every length and position around the blocks of the search.
TEST(UpperCasedSearchTest, AgreesWithAnUpperCasedCopy) {
  const char alphabet[] = "aAbBzZ@[`{ \x82\x90\xC8\xE1";
  const std::size_t letters = sizeof alphabet - 1;
  std::mt19937 random(7);
  for (int round = 0; round < 40000; ++round) {
    std::string haystack(random() % 100, ' ');
    for (char& c : haystack) c = alphabet[random() % letters];
    std::string needle(1 + random() % 20, ' ');
    for (char& c : needle) c = upperAscii(alphabet[random() % letters]);
    // A needle taken from the text, so that long ones are found too.
    if (round % 2 == 0 && !haystack.empty()) {
      const std::size_t at = random() % haystack.size();
      needle = haystack.substr(at, 1 + random() % 20);
      for (char& c : needle) c = upperAscii(c);
    }
    ASSERT_EQ(UpperCasedSearch(needle).foundIn(haystack), inUpperCopy(haystack, needle))
        << haystack << " / " << needle;
  }
}

}  // namespace
}  // namespace tobrix
