/*
 * Keeps the screen as an image of cells plus a cursor, and draws text, fills and frames into it.
 * Positions arrive as doubles, are cut to whole numbers and then clipped cell by cell, so drawing
 * may run over an edge without harm. The cursor is clamped instead, which means it can end up
 * somewhere other than where the drawing was aimed.
 */
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cmath>

#include "runtime/screen/screen_functions.h"

namespace tobrix {

namespace {

// Whole part of a position; far-off values are pinned so the int stays sane.
int wholePart(double value) {
  // Infinity and NaN become -1, which put drops as off the screen and setCursor clamps to 0.
  if (!std::isfinite(value)) return -1;
  return static_cast<int>(std::trunc(std::clamp(value, -1e6, 1e6)));
}

}  // namespace

Screen::Screen() { clear(); }

Screen& screen() {
  // The lambda runs once, on the first call, so the functions are registered exactly when the
  // screen is first needed.
  static Screen& instance = []() -> Screen& {
    static Screen made;
    registerScreenFunctions();
    return made;
  }();
  return instance;
}

std::string Screen::rowText(int row, int col, int length) const {
  std::string text;
  if (row < 0 || row >= kRows) return text;
  // The end is measured from the column as given: column -3 with length 5 yields columns 0 and 1
  // only.
  for (int c = std::max(col, 0); c < std::min(col + length, kCols); ++c) {
    text += static_cast<char>(cell(row, c).ch);
  }
  return text;
}

void Screen::setColour(std::string_view colourString) { applyColourString(colourString, colours_); }

void Screen::put(int row, int col, std::uint8_t ch, ColourPair colour) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  image_.cells[row * kCols + col] = Cell{ch, colour.attribute, colour.underline};
}

void Screen::writeAt(double row, double col, std::string_view text) {
  writeAt(row, col, text, colours_[ColourRole::Standard]);
}

void Screen::writeAt(double row, double col, std::string_view text, ColourPair colour) {
  int r = wholePart(row);
  int c = wholePart(col);
  // The column advances even for clipped characters, so "ABCDE" at column -2 shows "CDE" from
  // column 0 and leaves the cursor at 3.
  for (char ch : text) put(r, c++, static_cast<std::uint8_t>(ch), colour);
  setCursor(r, c);
}

void Screen::writeNext(std::string_view text) { writeNext(text, colours_[ColourRole::Standard]); }

void Screen::writeNext(std::string_view text, ColourPair colour) {
  int r = image_.cursorRow;
  int c = image_.cursorCol;
  for (char ch : text) put(r, c++, static_cast<std::uint8_t>(ch), colour);
  // Text never wraps here. Column 80, one past the last, is a legal resting place that tells a
  // caller the row is full.
  image_.cursorCol = std::min(c, kCols);
}

void Screen::setCursor(double row, double col) {
  image_.cursorRow = std::clamp(wholePart(row), 0, kRows - 1);
  image_.cursorCol = std::clamp(wholePart(col), 0, kCols);
}

void Screen::fill(int top, int left, int bottom, int right, std::uint8_t ch, ColourPair colour) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) put(r, c, ch, colour);
  }
}

void Screen::clear() {
  fill(0, 0, kRows - 1, kCols - 1, ' ', colours_[ColourRole::Standard]);
  image_.cursorRow = 0;
  image_.cursorCol = 0;
  image_.rowGivingWay = -1;
}

void Screen::clearToEndOfRow(double row, double col) {
  int r = wholePart(row);
  int c = wholePart(col);
  fill(r, c, r, kCols - 1, ' ', colours_[ColourRole::Standard]);
  setCursor(row, col);
}

void Screen::clearToEnd(double row, double col) {
  int r = wholePart(row);
  int c = wholePart(col);
  fill(r, c, r, kCols - 1, ' ', colours_[ColourRole::Standard]);
  // From row 10, column 5 this clears rows 11 to 24 after the rest of row 10. A row of -1 clears
  // the whole screen, since the second fill then starts at 0.
  fill(r + 1, 0, kRows - 1, kCols - 1, ' ', colours_[ColourRole::Standard]);
  setCursor(row, col);
}

void Screen::clearRect(double top, double left, double bottom, double right) {
  fill(wholePart(top), wholePart(left), wholePart(bottom), wholePart(right), ' ',
       colours_[ColourRole::Standard]);
  setCursor(top, left);
}

void Screen::box(double top, double left, double bottom, double right, std::string_view frame) {
  box(top, left, bottom, right, frame, colours_[ColourRole::Standard]);
}

void Screen::box(double topPos, double leftPos, double bottomPos, double rightPos,
                 std::string_view frame, ColourPair colour) {
  int top = wholePart(topPos);
  int left = wholePart(leftPos);
  int bottom = wholePart(bottomPos);
  int right = wholePart(rightPos);
  if (bottom < top || right < left) return;
  // The frame string runs clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1, 3, 5
  // and 7 the edges between them, 8 the filling. Missing characters draw as blanks, but without a
  // ninth the inside is left as it was.
  auto part = [&](std::size_t i) {
    return i < frame.size() ? static_cast<std::uint8_t>(frame[i]) : std::uint8_t{' '};
  };
  if (frame.size() > 8) fill(top + 1, left + 1, bottom - 1, right - 1, part(8), colour);
  for (int c = left + 1; c < right; ++c) {
    put(top, c, part(1), colour);
    put(bottom, c, part(5), colour);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, right, part(3), colour);
    put(r, left, part(7), colour);
  }
  // Corners come last, so in a box one row or column wide the later corners overwrite the earlier
  // ones.
  put(top, left, part(0), colour);
  put(top, right, part(2), colour);
  put(bottom, right, part(4), colour);
  put(bottom, left, part(6), colour);
  setCursor(top + 1, left + 1);
}

void Screen::putChar(int row, int col, std::uint8_t ch) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  image_.cells[row * kCols + col].ch = ch;
}

void Screen::putAttribute(int row, int col, std::uint8_t attribute) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  Cell& cell = image_.cells[row * kCols + col];
  cell.attribute = attribute;
  // The attribute replaces the cell's whole colour, so an underline from earlier drawing must not
  // linger; the character stays.
  cell.underline = false;
}

}  // namespace tobrix
