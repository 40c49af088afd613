/*
 * Checks the code page conversions in both directions, mostly by round trips: a byte goes to its
 * character and must come back unchanged, and a letter goes to upper case and back. Tables of
 * sample bytes then pin the actual characters, because a round trip alone would also pass with two
 * letters swapped. The remaining tests cover input with no answer, where the lossy conversion
 * writes a question mark and the exact one returns an empty optional. The tests share just the
 * list of pages and can run in any order.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>

namespace tobrix {
namespace {

constexpr CodePage kPages[] = {CodePage::Cp437, CodePage::Cp850, CodePage::Cp852, CodePage::Cp866};

TEST(CodePageTest, EveryShownByteComesBackFromItsCharacter) {
  for (CodePage page : kPages) {
    std::string all;
    // Starts at 32 because the codes below it are controls; their screen glyphs are checked
    // further down, from byte to character only.
    for (int b = 32; b < 256; ++b) {
      auto back = byteFor(page, glyphOf(page, static_cast<std::uint8_t>(b)));
      // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
      // empty.
      ASSERT_TRUE(back) << static_cast<int>(page) << " " << b;
      EXPECT_EQ(*back, b) << static_cast<int>(page);
      all += static_cast<char>(b);
    }
    // An empty optional never equals a string, so this also fails when a single character finds no
    // byte.
    EXPECT_EQ(bytesFromUtf8Exact(page, utf8FromScreenBytes(page, all)), all);
    // The frame's double lines and the control glyphs are the same in all four.
    EXPECT_EQ(utf8FromScreenBytes(page, "\xC9\xCD\xBB\xBA\xBC\xC8\x01\x7F"), "╔═╗║╝╚☺⌂");
  }
}

TEST(CodePageTest, EachPageShowsItsOwnLetters) {
  struct Case {
    CodePage page;
    const char* bytes;
    const char* shown;
  };
  const Case cases[] = {
      {CodePage::Cp437, "\x82\xE1\xFF\x9B", "éß\u00A0¢"},
      {CodePage::Cp850, "\x84\x8E\x9B\x9D\xD5", "äÄøØı"},
      {CodePage::Cp852, "\xA5\xA4\x9F\xE7", "ąĄčš"},
      {CodePage::Cp866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xF1", "Привет ё"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8FromScreenBytes(c.page, c.bytes), c.shown) << static_cast<int>(c.page);
    EXPECT_EQ(bytesFromUtf8Exact(c.page, c.shown), c.bytes) << static_cast<int>(c.page);
  }
  // Data keeps its bytes below 80h, control bytes included.
  std::string out;
  appendUtf8FromData(CodePage::Cp866, "\x01\tA\x80", out);
  // The last two letters look alike but differ: Latin A passes through as 41h, while the Cyrillic
  // one is what 80h stands for in page 866.
  EXPECT_EQ(out, "\x01\tAА");
}

TEST(CodePageTest, CharactersWithoutAByteAreLostOrRefusedAsTheNameSays) {
  // One question mark per character, not per UTF-8 byte: the euro sign takes three bytes and gives
  // one.
  EXPECT_EQ(bytesFromUtf8Lossy(CodePage::Cp866, "Ж€é"), "\x86??");
  EXPECT_EQ(bytesFromUtf8Lossy(CodePage::Cp437, "╚é€"), "\xC8\x82?");
  // Here two of a character's three bytes are present, and each stray byte gives its own question
  // mark.
  EXPECT_EQ(bytesFromUtf8Lossy(CodePage::Cp437, "a\xE2\x95"), "a??");  // cut-off sequence
  EXPECT_EQ(bytesFromUtf8Exact(CodePage::Cp866, "Жé"), std::nullopt);
  EXPECT_EQ(bytesFromUtf8Exact(CodePage::Cp437, "a\xE2\x95"), std::nullopt);
  EXPECT_EQ(byteFor(CodePage::Cp437, U'Ж'), std::nullopt);
  EXPECT_EQ(byteFor(CodePage::Cp866, U'\x1B'), 0x1B);  // typed control keys pass
}

TEST(CodePageTest, CaseFollowsTheLettersOfThePage) {
  struct Case {
    CodePage page;
    std::string lower, upper;
  };
  // Page 866 needs more than one fixed distance between the cases: A8h goes to 88h, E0h to 90h and
  // F1h to F0h, while 8Fh is upper case already.
  const Case cases[] = {
      {CodePage::Cp866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xF1 abc", "\x8F\x90\x88\x82\x85\x92 \xF0 ABC"},
      {CodePage::Cp850, "\x84\x9B xyz", "\x8E\x9D XYZ"},
      {CodePage::Cp852, "\xA5\x9F", "\xA4\xAC"},
      // 437 changes a-z only: what it wrote before stays as it was.
      {CodePage::Cp437, "\x84\x81 q", "\x84\x81 Q"},
  };
  for (const Case& c : cases) {
    std::string up = c.lower;
    toUpperIn(c.page, up.data(), up.size());
    EXPECT_EQ(up, c.upper) << static_cast<int>(c.page);
  }
  // Upper then lower gives every lower-case letter back, and nothing that is
  // not a letter changes.
  for (CodePage page : kPages) {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      std::string one(1, c);
      toUpperIn(page, one.data(), 1);
      // The in-place conversion and the one-byte function have to agree for each byte, letter or
      // not.
      EXPECT_EQ(one[0], upperIn(page, c));
      if (isLowerIn(page, c)) {
        EXPECT_TRUE(isUpperIn(page, one[0])) << static_cast<int>(page) << " " << b;
        toLowerIn(page, one.data(), 1);
        EXPECT_EQ(one[0], c) << static_cast<int>(page) << " " << b;
      } else if (!isUpperIn(page, c)) {
        EXPECT_EQ(one[0], c) << static_cast<int>(page) << " " << b;
      }
    }
  }
  // ı has I as its upper case, which is not its own: it stays.
  EXPECT_EQ(upperIn(CodePage::Cp850, '\xD5'), '\xD5');
}

TEST(CodePageTest, TheLanguageByteAndTheSettingName) {
  struct Case {
    std::uint8_t driver;
    std::optional<CodePage> page;
  };
  const Case cases[] = {
      {0x00, std::nullopt},    {0x01, CodePage::Cp437}, {0x1B, CodePage::Cp437},
      {0x02, CodePage::Cp850}, {0x10, CodePage::Cp850}, {0x64, CodePage::Cp852},
      {0x23, CodePage::Cp852}, {0x65, CodePage::Cp866}, {0x26, CodePage::Cp866},
      {0x57, std::nullopt},  // ANSI: a Windows code page
      {0xC9, std::nullopt},  // Windows 1251
      {0x03, std::nullopt},    {0xFF, std::nullopt},
  };
  // The plus promotes the byte to int, so a failure prints a number instead of a raw character.
  for (const Case& c : cases) EXPECT_EQ(codePageOfLanguageDriver(c.driver), c.page) << +c.driver;
  EXPECT_EQ(parseCodePage("866"), CodePage::Cp866);
  EXPECT_EQ(parseCodePage("437"), CodePage::Cp437);
  EXPECT_EQ(parseCodePage("1251"), std::nullopt);
  // The name has to match exactly; a leading space is not trimmed away.
  EXPECT_EQ(parseCodePage(" 866"), std::nullopt);
  EXPECT_EQ(parseCodePage(""), std::nullopt);
}

}  // namespace
}  // namespace tobrix
