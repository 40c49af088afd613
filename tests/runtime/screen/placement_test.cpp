/*
 * Checks where the 25 by 80 screen goes on a terminal of another size: centred on a larger one,
 * with one row left out on 24 rows, and not shown on anything smaller. The row left out depends on
 * what the screen holds, so the tests draw first and then ask about the saved image. The last test
 * puts the same rules through the headless terminal.
 */
#include "runtime/screen/placement.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace tobrix {
namespace {

using PlacementTest = ScreenTest;

// The characters run clockwise from the top left corner: corner, top, corner, right side, corner,
// bottom, corner, left side. There is no ninth, so a box leaves its inside alone.
constexpr std::string_view kFullFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// Spare rows and columns are halved and rounded down: 43 by 132 gives (43 - 25) / 2 = 9 and (132 -
// 80) / 2 = 26, while 26 by 81 gives 0 and 0. A leftOut of -1 means all rows are shown.
TEST_F(PlacementTest, CentredOnALargerTerminalOneRowOutAtTwentyFourNoneWhenSmaller) {
  screen().box(0, 0, 24, 79, kFullFrame);
  const ScreenImage framed = screen().save();
  struct Case {
    int rows, cols;
    bool shown;
    int top, left, leftOut;
  } cases[] = {
      {25, 80, true, 0, 0, -1},   {43, 132, true, 9, 26, -1}, {26, 81, true, 0, 0, -1},
      {25, 100, true, 0, 10, -1}, {24, 80, true, 0, 0, 24},   {24, 120, true, 0, 20, 24},
      {23, 80, false, 0, 0, 0},   {25, 79, false, 0, 0, 0},   {0, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto placed = placeScreen(framed, c.rows, c.cols);
    ASSERT_EQ(placed.has_value(), c.shown) << c.rows << "x" << c.cols;
    if (!placed) continue;
    EXPECT_EQ(placed->top, c.top) << c.rows << "x" << c.cols;
    EXPECT_EQ(placed->left, c.left) << c.rows << "x" << c.cols;
    EXPECT_EQ(placed->leftOut, c.leftOut) << c.rows << "x" << c.cols;
  }
}

TEST_F(PlacementTest, TheRowThatGivesWay) {
  // A framed screen: its bottom edge, which holds nothing else.
  screen().box(0, 0, 24, 79, kFullFrame);
  screen().writeAt(23, 1, "N,PgDn,CR-Next");
  EXPECT_EQ(rowGivingWay(screen().save()), 24);
  // Text on the bottom row: the lowest row without text goes instead.
  screen().writeAt(24, 8, "0 file size means");
  screen().writeAt(22, 3, "a record");
  screen().box(1, 0, 2, 79, kFullFrame);
  // Rows 24, 23 and 22 now hold text, so row 21, with just the frame's sides, is the lowest
  // without any. The frame rows 1 and 2 lie higher and are not chosen.
  EXPECT_EQ(rowGivingWay(screen().save()), 21);
  // A row the screen names goes whatever it holds, until the next clear.
  screen().setRowGivingWay(2);
  EXPECT_EQ(rowGivingWay(screen().save()), 2);
  screen().clear();
  EXPECT_EQ(rowGivingWay(screen().save()), 24);
  // Text on every row: the top row goes, as a terminal scrolls.
  for (int r = 0; r < Screen::kRows; ++r) screen().writeAt(r, 0, "line");
  EXPECT_EQ(rowGivingWay(screen().save()), 0);
}

// The last cell is at 9 + 24 = 33 and 26 + 79 = 105. The four cells after that lie just outside
// one edge each and belong to no screen cell.
TEST_F(PlacementTest, TerminalCellsAndScreenCellsMatchBothWays) {
  const Placement centred{9, 26, -1};
  EXPECT_EQ(centred.terminalRow(0), 9);
  EXPECT_EQ(centred.screenCell(9, 26), (std::pair{0, 0}));
  EXPECT_EQ(centred.screenCell(33, 105), (std::pair{24, 79}));
  EXPECT_EQ(centred.screenCell(8, 30), std::nullopt);
  EXPECT_EQ(centred.screenCell(10, 25), std::nullopt);
  EXPECT_EQ(centred.screenCell(34, 30), std::nullopt);
  EXPECT_EQ(centred.screenCell(10, 106), std::nullopt);

  const Placement browse{0, 0, 2};  // rows 0 and 1 as they are, then one up
  EXPECT_EQ(browse.terminalRow(1), 1);
  EXPECT_EQ(browse.terminalRow(2), -1);
  EXPECT_EQ(browse.terminalRow(3), 2);
  EXPECT_EQ(browse.terminalRow(24), 23);
  // Row 2 has no place on the terminal, so it is skipped; each other row must come back to itself.
  for (int r = 0; r < Screen::kRows; ++r) {
    if (r == 2) continue;
    EXPECT_EQ(browse.screenCell(browse.terminalRow(r), 7), (std::pair{r, 7})) << r;
  }
  EXPECT_EQ(browse.screenCell(24, 0), std::nullopt);
}

TEST_F(PlacementTest, TheHeadlessTerminalShowsWhatTheTerminalWould) {
  screen().box(0, 0, 24, 79, kFullFrame);
  screen().writeAt(23, 1, "key line");
  term->setSize(24, 90);
  term->present(screen());
  std::vector<std::string> shown = term->terminalLines();
  ASSERT_EQ(shown.size(), 24u);
  // The bottom edge has given way, so the last terminal line is row 23 with the frame's side and
  // the key line.
  EXPECT_EQ(shown[23].substr(0, 5 + 3 + 8), "     \u2551key line");  // column 5: 90 - 80 halved
  EXPECT_EQ(shown[0].substr(0, 5 + 3), "     \u2554");
  EXPECT_TRUE(term->shortOfRows());
  // No new present follows, so the lines must be worked out from the current size, and 23 rows are
  // too few to show anything.
  term->setSize(23, 80);
  EXPECT_EQ(term->terminalLines(), std::vector<std::string>(23, std::string(80, ' ')));
}

}  // namespace
}  // namespace tobrix
