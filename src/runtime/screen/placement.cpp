/*
 * Fits the screen image to a terminal and converts cells both ways. placeScreen centres the image
 * or, one row short, picks a row to drop; the two conversions then rely on that stored result.
 */
#include "runtime/screen/placement.h"

namespace tobrix {

namespace {

// Blanks and the code page 437 line and corner characters (179 to 218):
// a row of nothing else carries no text.
bool frameOrBlank(std::uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 255 || (ch >= 179 && ch <= 218);
}

bool holdsNoText(const ScreenImage& image, int row) {
  for (int c = 0; c < ScreenImage::kCols; ++c) {
    if (!frameOrBlank(image.cells[row * ScreenImage::kCols + c].ch)) return false;
  }
  return true;
}

}  // namespace

int rowGivingWay(const ScreenImage& image) {
  if (image.rowGivingWay >= 0 && image.rowGivingWay < ScreenImage::kRows) return image.rowGivingWay;
  // Row 0 is never tested, as it is the answer when no other row qualifies.
  for (int r = ScreenImage::kRows - 1; r > 0; --r) {
    if (holdsNoText(image, r)) return r;
  }
  return 0;
}

std::optional<Placement> placeScreen(const ScreenImage& image, int rows, int cols) {
  if (rows < kLeastRows || cols < kLeastCols) return std::nullopt;
  Placement placed;
  placed.left = (cols - ScreenImage::kCols) / 2;
  if (rows >= ScreenImage::kRows) {
    placed.top = (rows - ScreenImage::kRows) / 2;
  } else {
    placed.leftOut = rowGivingWay(image);
  }
  return placed;
}

int Placement::terminalRow(int row) const {
  if (row == leftOut) return -1;
  // Rows below the gap move up one: with row 10 left out and top 0, screen row 11 shows on
  // terminal row 10.
  return top + (leftOut >= 0 && row > leftOut ? row - 1 : row);
}

std::optional<std::pair<int, int>> Placement::screenCell(int terminalRow, int terminalCol) const {
  int row = terminalRow - top;
  const int col = terminalCol - left;
  // Undoes that shift before the range check, so terminal row 10 gives row 11 again.
  if (leftOut >= 0 && row >= leftOut) ++row;
  if (row < 0 || row >= ScreenImage::kRows || col < 0 || col >= ScreenImage::kCols)
    return std::nullopt;
  return std::pair{row, col};
}

}  // namespace tobrix
