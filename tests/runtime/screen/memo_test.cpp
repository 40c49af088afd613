/*
 * Checks how memo text is laid out in lines of a fixed width and how MEMOEDIT scrolls those lines
 * in a window. memoLines gives the whole layout, MEMOLINE one line of it counted from 1, and the
 * two must agree. The window tests queue their keys first, ending with one that closes the window,
 * and then read the screen as it was left.
 */
#include "runtime/screen/memo.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace tobrix {
namespace {

std::vector<std::string> trimmed(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (auto line : lines) {
    // On a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased as it should be.
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
  }
  return out;
}

// With a tab size of 4, b goes to column 4 and c to column 8. A break at the very end, or right
// after a line that fills the width, adds no empty line. Without wrapping, what lies past the
// width is dropped.
TEST(MemoLineTest, WrapsAtWordsBreaksAndTabs) {
  struct Case {
    const char* text;
    int width;
    bool wrap;
    std::vector<std::string> lines;
  } cases[] = {
      {"the quick brown fox", 10, true, {"the quick", "brown fox"}},
      {"the quick  brown", 9, true, {"the quick", "brown"}},  // blanks at a break go
      {"abcdefghijklm", 5, true, {"abcde", "fghij", "klm"}},  // a long word is cut
      {"one\r\ntwo\r\n\r\nfour", 10, true, {"one", "two", "", "four"}},
      {"end\r\n", 10, true, {"end"}},
      {"a\tb\tc", 10, true, {"a   b   c"}},
      {"lone\ncr\rsoft\x8D\nx", 10, true, {"lone", "cr", "soft", "x"}},
      {"the quick brown fox", 10, false, {"the quick"}},
      {"exactly10!\r\nnext", 10, true, {"exactly10!", "next"}},
      {"", 10, true, {}},
  };
  for (const auto& c : cases) {
    auto lines = memoLines(c.text, c.width, 4, c.wrap);
    EXPECT_EQ(trimmed(lines), c.lines) << c.text;
    // Lines come padded with blanks to the full width, which is why the texts are trimmed before
    // they are compared.
    for (const auto& line : lines) EXPECT_EQ(static_cast<int>(line.size()), c.width);
  }
}

TEST(MemoLineTest, LinesPastTheEndAreBlankAtFullWidth) {
  // Writing such a line must wipe what a longer text left on the screen.
  EXPECT_EQ(MEMOLINE("one line", 74, 1), "one line" + std::string(66, ' '));
  EXPECT_EQ(MEMOLINE("one line", 74, 2), std::string(74, ' '));
  EXPECT_EQ(MEMOLINE("", 49, 1), std::string(49, ' '));
  EXPECT_EQ(MEMOLINE("x", 5, 0), std::string(5, ' '));
  EXPECT_EQ(MEMOLINE("x", 0, 1), "");
}

TEST(MemoLineTest, EachLineAsTheWholeLayoutHasIt) {
  // MEMOLINE lays out only the lines up to the one asked for.
  const std::string text =
      "First paragraph with words that wrap over the width.\r\n\r\n\tIndented "
      "averyveryverylongwordthatiscut and more\r\nlast\r\n";
  const auto lines = memoLines(text, 20);
  // Goes one line past the end, so the blank answer there is compared too.
  for (std::size_t n = 1; n <= lines.size() + 1; ++n) {
    const std::string expected = n <= lines.size() ? lines[n - 1] : std::string(20, ' ');
    EXPECT_EQ(MEMOLINE(text, 20, static_cast<int>(n)), expected) << n;
  }
  // The last argument limits the layout to two lines, which must equal the first two of the full
  // one.
  EXPECT_EQ(memoLines(text, 20, 4, true, 2),
            std::vector<std::string>(lines.begin(), lines.begin() + 2));
}

using MemoEditTest = ScreenTest;

// Rows 15 to 22 show 8 lines, so the top line can be at most 12 - 8 + 1 = 5. The keys move it from
// 1 to 2, 3, 5, 5 and then 4, and the text comes back unchanged.
TEST_F(MemoEditTest, ScrollsTheTextInItsWindowUntilEsc) {
  std::string memo;
  for (int i = 1; i <= 12; ++i) memo += "line " + std::to_string(i) + "\r\n";
  screen().writeAt(14, 0, "keep");
  term->queueKeys({key::kDown, key::kDown, key::kPgDn, key::kPgDn, key::kUp, key::kEsc});
  EXPECT_EQ(MEMOEDIT(memo, 15, 3, 22, 76), memo);
  // 12 lines in 8 rows: the last top line is line 5; Up from there shows line 4.
  EXPECT_EQ(text(15, 3, 8), "line 4  ");
  EXPECT_EQ(text(22, 3, 8), "line 11 ");
  EXPECT_EQ(text(14, 0, 4), "keep");
}

// The top line goes from 1 to 4, then to 5, where the other two Down keys of that step do nothing,
// and then back to 2.
TEST_F(MemoEditTest, TheWheelScrollsThreeLinesAClickNothing) {
  std::string memo;
  for (int i = 1; i <= 12; ++i) memo += "line " + std::to_string(i) + "\r\n";
  for (MouseAction action :
       {MouseAction::WheelDown, MouseAction::WheelDown, MouseAction::WheelUp, MouseAction::Click})
    term->queueEvent(mouseEvent(action, 16, 5));
  term->queueKeys({key::kEsc});
  MEMOEDIT(memo, 15, 3, 22, 76);
  // Down three lines, then no further than line 5 at the top, then up three.
  EXPECT_EQ(text(15, 3, 8), "line 2  ");
}

// Down has nowhere to go in an empty text but is still consumed; the window is blanked all the
// same, so the old text disappears.
TEST_F(MemoEditTest, CtrlWEndsAndEmptyTextShowsBlankWindow) {
  screen().writeAt(15, 3, "old");
  term->queueKeys({key::kDown, key::kCtrlW});
  EXPECT_EQ(MEMOEDIT("", 15, 3, 22, 76), "");
  EXPECT_EQ(text(15, 3, 3), "   ");
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(MemoEditTest, WrapsOneShortOfTheWindowWidth) {
  term->queueKeys({key::kEsc});
  // Columns 0 to 20 make a window 21 wide, of which the text gets 20. The a's fill that, the blank
  // at the break is dropped, and the last column stays empty.
  MEMOEDIT(std::string(20, 'a') + " " + std::string(5, 'b'), 0, 0, 1, 20);
  EXPECT_EQ(text(0, 0, 21), std::string(20, 'a') + " ");
  EXPECT_EQ(text(1, 0, 6), "bbbbb ");
}

}  // namespace
}  // namespace tobrix
