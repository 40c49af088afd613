/*
 * Checks how colour texts become PC attributes and how writing, clearing, boxes and saved images
 * change the cells and the cursor. The standard colour is state kept by the screen: it applies to
 * later writes and clears, and cells already drawn keep theirs. Most tests therefore set a colour
 * or a cursor position first and then look at single cells. Text is compared in UTF-8, although
 * the screen holds code page 437 characters.
 */
#include "runtime/screen/screen.h"

#include <gtest/gtest.h>

#include "runtime/screen/colour.h"
#include "screen_fixture.h"
#include "text/code_page.h"

namespace tobrix {
namespace {

// The attribute is the foreground, plus 8 for +, plus the background times 16, plus 0x80 for *. So
// +gr/b is 6 + 8 + 16 = 0x1E, with the + on either side of the letters. An x takes the colour of
// the other half, which hides the text, and unknown letters and blanks are skipped.
TEST(ColourPairTest, LettersMapToPcAttributes) {
  struct Case {
    const char* text;
    int attribute;
    bool underline;
  } cases[] = {
      {"W/N", 0x07, false},   {"w/b", 0x17, false},  {"+gr/b", 0x1E, false}, {"gr+/b", 0x1E, false},
      {"n/w", 0x70, false},   {"+w/n", 0x0F, false}, {"w*/n", 0x87, false},  {"r/g", 0x24, false},
      {"bg/n", 0x03, false},  {"+wu/n", 0x0F, true}, {"u/n", 0x07, true},    {"i", 0x70, false},
      {"w/i", 0x70, false},   {"x/b", 0x11, false},  {"w", 0x07, false},     {"", 0x00, false},
      {"?q/ b", 0x10, false},
  };
  for (const auto& c : cases) {
    ColourPair pair = parseColourPair(c.text);
    EXPECT_EQ(pair.attribute, c.attribute) << c.text;
    EXPECT_EQ(pair.underline, c.underline) << c.text;
  }
}

// The places are standard, enhanced, border, background and unselected. An empty place keeps its
// value, so ,+w/r,,,gr/n changes just the second, to 15 + 4 * 16 = 0x4F, and the fifth.
TEST(ColourStringTest, OnlyTheGivenPairsChange) {
  ColourSettings settings;
  EXPECT_EQ(settings[ColourRole::Standard].attribute, 0x07);
  EXPECT_EQ(settings[ColourRole::Enhanced].attribute, 0x70);
  EXPECT_EQ(settings[ColourRole::Unselected].attribute, 0x70);

  applyColourString("w/b", settings);
  EXPECT_EQ(settings[ColourRole::Standard].attribute, 0x17);
  EXPECT_EQ(settings[ColourRole::Enhanced].attribute, 0x70);

  applyColourString(",+w/r,,,gr/n", settings);
  EXPECT_EQ(settings[ColourRole::Standard].attribute, 0x17);
  EXPECT_EQ(settings[ColourRole::Enhanced].attribute, 0x4F);
  EXPECT_EQ(settings[ColourRole::Border].attribute, 0x00);
  EXPECT_EQ(settings[ColourRole::Unselected].attribute, 0x06);

  applyColourString("r/n,b/n,g/n,w/n,n/r,w/b", settings);  // a sixth pair is ignored
  EXPECT_EQ(settings[ColourRole::Background].attribute, 0x07);
  EXPECT_EQ(settings[ColourRole::Unselected].attribute, 0x40);
}

using ScreenWriteTest = ScreenTest;

// The column is cut to its whole part, not rounded. Five characters from 37 leave the cursor at
// 42, where writeNext goes on.
TEST_F(ScreenWriteTest, WritesAtWholePartOfPositionAndContinuesAfter) {
  screen().writeAt(3, 40 - 5 / 2.0, "abcde");  // 37.5 -> 37
  EXPECT_EQ(text(3, 37, 5), "abcde");
  EXPECT_EQ(ROW(), 3);
  EXPECT_EQ(COL(), 42);
  screen().writeNext("fg");
  EXPECT_EQ(text(3, 42, 2), "fg");
  EXPECT_EQ(COL(), 44);
}

// A new colour is set first, so a write that recoloured cells without any text would show in the
// comparison.
TEST_F(ScreenWriteTest, EmptyTextChangesNothing) {
  screen().setColour("w/b");
  ScreenImage before = screen().save();
  screen().writeAt(7, 40, "");
  ScreenImage after = screen().save();
  EXPECT_EQ(before.cells, after.cells);
}

TEST_F(ScreenWriteTest, TextPastTheEdgeIsCutAndOffScreenIsIgnored) {
  screen().writeAt(24, 75, "0123456789");
  EXPECT_EQ(text(24, 75, 5), "01234");
  // Five characters fit, and the cursor then stands at 80, one past the last column.
  EXPECT_EQ(COL(), 80);
  screen().writeAt(30, -3, "xyz");
  screen().writeAt(-1, 5, "xyz");
  // Text that starts left of the screen loses what lies outside: a and b fall on columns -2 and
  // -1, so c lands on column 0.
  screen().writeAt(2, -2, "abcd");
  EXPECT_EQ(text(2, 0, 3), "cd ");
}

TEST_F(ScreenWriteTest, WritesInTheStandardColour) {
  screen().setColour("+gr/b");
  screen().writeAt(1, 0, "hi");
  EXPECT_EQ(attr(1, 0), 0x1E);
  // The cell right after the text keeps its old attribute.
  EXPECT_EQ(attr(1, 2), 0x07);
  screen().setColour("+wu/n");
  screen().writeAt(1, 5, "u");
  EXPECT_TRUE(screen().cell(1, 5).underline);
}

TEST_F(ScreenWriteTest, ClearingUsesTheStandardColour) {
  for (int r = 0; r < 25; ++r) screen().writeAt(r, 0, std::string(80, 'x'));
  screen().setColour("w/b");
  screen().clearToEndOfRow(2, 70);
  EXPECT_EQ(text(2, 68, 12), "xx          ");
  EXPECT_EQ(attr(2, 70), 0x17);
  // Both corners belong to the rectangle, so columns 10 to 12 on rows 5 and 6 are blanked.
  screen().clearRect(5, 10, 6, 12);
  EXPECT_EQ(text(5, 9, 5), "x   x");
  EXPECT_EQ(text(6, 9, 5), "x   x");
  EXPECT_EQ(text(7, 9, 5), "xxxxx");
  screen().clearToEnd(23, 5);
  EXPECT_EQ(text(23, 0, 6), "xxxxx ");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(text(22, 79, 1), "x");
  // Clearing puts the cursor at 0, 0 but keeps the colour, so the blanks are still white on blue.
  screen().clear();
  EXPECT_EQ(attr(12, 40), 0x17);
  EXPECT_EQ(ROW(), 0);
  EXPECT_EQ(COL(), 0);
}

// The second box lies over the top of the first, and its lower corners are tees that join the
// sides. The text on rows 1 and 2 must survive both boxes.
TEST_F(ScreenWriteTest, FrameAndTitleBandRows) {
  for (int r = 1; r < 3; ++r) screen().writeAt(r, 1, std::string(78, 'k'));
  screen().box(0, 0, 24, 79, kDoubleFrame);
  screen().box(0, 0, 3, 79, "\xC9\xCD\xBB\xBA\xB9\xCD\xCC\xBA");
  // One character here takes three bytes in UTF-8, so the row is built in a loop; std::string's
  // repeat count works on single bytes.
  EXPECT_EQ(
      row(0), "╔" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(row(1), "║" + std::string(78, 'k') + "║");
  EXPECT_EQ(row(3).substr(0, 3), "╠");
  EXPECT_EQ(text(3, 79, 1), "╣");
  EXPECT_EQ(text(3, 40, 1), "═");
  EXPECT_EQ(text(12, 40, 1), " ");  // without a 9th character the inside stays
  EXPECT_EQ(text(24, 0, 1), "╚");
  EXPECT_EQ(text(24, 79, 1), "╝");
}

TEST_F(ScreenWriteTest, NinthFrameCharacterFillsTheInside) {
  screen().writeAt(3, 3, "zzzz");
  screen().box(2, 2, 5, 7, std::string(kSingleFrame) + "\xB1");
  EXPECT_EQ(text(2, 2, 6), "┌────┐");
  EXPECT_EQ(text(3, 2, 6), "│▒▒▒▒│");
  EXPECT_EQ(text(4, 2, 6), "│▒▒▒▒│");
  EXPECT_EQ(text(5, 2, 6), "└────┘");
  // This box has no room between its corners, so the b for the top edge is not used. The top right
  // corner is the third character, which is missing and becomes a blank.
  screen().box(10, 10, 11, 11, "ab");  // short frame: blanks for the rest
  EXPECT_EQ(text(10, 10, 2), "a ");
}

// The image holds the cursor as it was after the write, at 4 + 5 = 9, so restoring undoes the move
// to 20, 20 as well.
TEST_F(ScreenWriteTest, SaveAndRestoreKeepTheCursor) {
  screen().writeAt(4, 4, "saved");
  ScreenImage image = screen().save();
  screen().clear();
  screen().setCursor(20, 20);
  screen().restore(image);
  EXPECT_EQ(text(4, 4, 5), "saved");
  EXPECT_EQ(ROW(), 4);
  EXPECT_EQ(COL(), 9);
}

TEST_F(ScreenWriteTest, IsColorFollowsTheTerminalAndNoColor) {
  term->setColours(true);
  // NO_COLOR may be set where the tests run, so it is removed before the first check. An empty
  // value counts as not set, and the last check needs it gone to show that the terminal alone
  // decides.
  unsetenv("NO_COLOR");
  EXPECT_TRUE(ISCOLOR());
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(ISCOLOR());
  setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(ISCOLOR());
  unsetenv("NO_COLOR");
  term->setColours(false);
  EXPECT_FALSE(ISCOLOR());
}

}  // namespace
}  // namespace tobrix
