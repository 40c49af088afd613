#pragma once

#include <optional>

#include "runtime/screen/screen.h"

namespace tobrix {

// The smallest terminal the screen is shown on.
inline constexpr int kLeastRows = Screen::kRows - 1;
inline constexpr int kLeastCols = Screen::kCols;

// Where the 25 x 80 screen stands on a terminal: centred on a larger one,
// as a DOS emulator shows it, and on one of 24 rows with one row left out.
struct Placement {
  int top = 0;       // terminal row of the screen's row 0 (or of row 1 when that is left out)
  int left = 0;      // terminal column of the screen's column 0
  int leftOut = -1;  // the screen row not shown, -1 when all are

  // The terminal row that shows a screen row; -1 for the row left out.
  int terminalRow(int row) const;
  // The screen cell shown at a terminal cell; empty outside the screen and
  // on nothing (there is no terminal row for the row left out).
  std::optional<std::pair<int, int>> screenCell(int terminalRow, int terminalCol) const;
  bool operator==(const Placement&) const = default;
};

// The screen on a terminal of `rows` x `cols`; empty when it is smaller
// than 80 x 24.
std::optional<Placement> placeScreen(const ScreenImage& image, int rows, int cols);

// The row a terminal of 24 rows leaves out: the one the screen named, else
// the lowest row that holds only frame lines and blanks (the bottom edge of
// a framed screen), else the top row.
int rowGivingWay(const ScreenImage& image);

}  // namespace tobrix
