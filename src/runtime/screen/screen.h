#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/screen/colour.h"

namespace tobrix {

// One character cell: a byte of the catalogue's code page and its colour.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attribute = 0x07;
  bool underline = false;
  bool operator==(const Cell&) const = default;
};

// Frames for box(): top-left corner first, then clockwise.
inline constexpr std::string_view kSingleFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kDoubleFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// A whole screen with its cursor, as SAVE SCREEN keeps it.
struct ScreenImage {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  std::array<Cell, kRows * kCols> cells{};
  int cursorRow = 0;
  int cursorCol = 0;
  // The row a terminal of 24 rows leaves out, as the screen's own drawing
  // named it; -1 leaves the choice to placeScreen().
  int rowGivingWay = -1;
};

// The 25 x 80 text screen every service draws into. Nothing here knows about
// terminals: a backend presents the cells when the program waits for a key.
// Positions outside the screen are not an error: what falls outside is
// simply not drawn, as on the PC.
class Screen {
 public:
  static constexpr int kRows = ScreenImage::kRows;
  static constexpr int kCols = ScreenImage::kCols;

  Screen();

  const Cell& cell(int row, int col) const { return image_.cells[row * kCols + col]; }
  // The characters of a row as bytes, or a part of it.
  std::string rowText(int row, int col = 0, int length = kCols) const;

  // SET COLOR TO: only the pairs the string gives change.
  void setColour(std::string_view colourString);
  const ColourPair& colour(ColourRole role) const { return colours_[role]; }
  const ColourSettings& colours() const { return colours_; }
  void setColours(const ColourSettings& settings) { colours_ = settings; }

  // Writes text at a position in the standard colour (or the one given); a
  // fractional position uses its whole part. The cursor ends one column past
  // the text, where writeNext() continues.
  void writeAt(double row, double col, std::string_view text);
  void writeAt(double row, double col, std::string_view text, ColourPair colour);
  void writeNext(std::string_view text);
  void writeNext(std::string_view text, ColourPair colour);

  int row() const { return image_.cursorRow; }
  int col() const { return image_.cursorCol; }
  void setCursor(double row, double col);
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }

  // Clearing fills with blanks in the standard colour and homes the cursor
  // to the first cleared cell.
  void clear();
  void clearToEndOfRow(double row, double col);
  void clearToEnd(double row, double col);  // to the bottom-right corner
  void clearRect(double top, double left, double bottom, double right);

  // Draws a box from an 8-character frame (top-left corner first, then
  // clockwise); a 9th character fills the inside, without one the inside is
  // left as it was. Missing frame characters are blanks.
  void box(double top, double left, double bottom, double right, std::string_view frame);
  void box(double top, double left, double bottom, double right, std::string_view frame,
           ColourPair colour);

  // Names the row that gives way on a terminal of 24 rows, for a screen
  // that puts text on the bottom row; clearing the screen forgets it.
  void setRowGivingWay(int row) { image_.rowGivingWay = row; }

  ScreenImage save() const { return image_; }
  void restore(const ScreenImage& image) { image_ = image; }

  // Raw cell access for code that writes character and attribute bytes
  // separately, as a program writing display memory does.
  void putChar(int row, int col, std::uint8_t ch);
  void putAttribute(int row, int col, std::uint8_t attribute);

 private:
  void fill(int top, int left, int bottom, int right, std::uint8_t ch, ColourPair colour);
  void put(int row, int col, std::uint8_t ch, ColourPair colour);

  ScreenImage image_;
  ColourSettings colours_;
  bool cursorVisible_ = true;
};

// The program's one screen.
Screen& screen();

// ROW() and COL(): the cursor.
inline int ROW() { return screen().row(); }
inline int COL() { return screen().col(); }

}  // namespace tobrix
