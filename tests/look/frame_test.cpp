/*
 * Draws on the shared screen and reads the cells back, to fix where frame lines, title band and
 * centred text land.
 */
#include "look/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/screen/screen.h"
#include "runtime/terminals/headless_terminal.h"

namespace tobrix {
namespace {

std::string row(int r) { return imageLine(screen().save(), r); }

// Takes a string because a box-drawing character is several bytes in UTF-8.
std::string repeated(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(FrameTest, TitleBandOverTheFullFrameJoinsItsSides) {
  screen().clear();
  drawFullScreenFrame();
  screen().writeAt(1, 5, "kept");
  TITLEBOX(2);
  EXPECT_EQ(row(0), "╔" + repeated("═", 78) + "╗");
  // Three bytes are one box-drawing character, so this compares just the left side.
  EXPECT_EQ(row(1).substr(0, 3), "║");
  EXPECT_NE(row(1).find("kept"), std::string::npos);
  EXPECT_EQ(row(3), "╠" + repeated("═", 78) + "╣");
  EXPECT_EQ(row(4).substr(0, 3), "║");
}

TEST(FrameTest, CenterStartsAtFortyLessHalfTheLengthFractionDropped) {
  struct Case {
    std::size_t length;
    int column;
  };
  // The half is subtracted before the fraction is dropped: 40 - 27.5 = 12.5 gives 12 for length
  // 55, where halving in integers would give 13.
  for (const Case& c : {Case{40, 20}, Case{54, 13}, Case{55, 12}, Case{80, 0}, Case{1, 39}}) {
    EXPECT_EQ(centredColumn(c.length), c.column) << c.length;
  }
  screen().clear();
  EXPECT_EQ(CENTER(3, std::string(40, 'x')), 0);
  EXPECT_EQ(screen().rowText(3, 20, 40), std::string(40, 'x'));
  EXPECT_EQ(screen().rowText(3, 19, 1), " ");
  EXPECT_EQ(screen().rowText(3, 60, 1), " ");

  // Only the cells are compared below, so an empty text must draw nothing.
  screen().setCursor(7, 7);
  const ScreenImage before = screen().save();
  EXPECT_EQ(CENTER(3, ""), 0);
  EXPECT_EQ(screen().save().cells, before.cells);
}

}  // namespace
}  // namespace tobrix
