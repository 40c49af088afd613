#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/file_services.h"
#include "runtime/lang/value.h"

namespace tobrix {

// How DISPFILE shows a text file: the window (rows and columns, both ends
// included), the window line the bar starts on, the attributes of the text
// and of the bar, the keys that end it besides Enter and Esc, no bar at all,
// the columns a sideways key moves, and the longest line shown (1 to 255).
// A window off the screen is brought back onto it.
struct DispfileOptions {
  int top = 0, left = 0, bottom = 24, right = 79;
  int barLine = 1;
  std::uint8_t textAttribute = 0x07;
  std::uint8_t barAttribute = 0x70;
  std::string endingKeys;  // the first 25 count
  bool noBar = false;
  int step = 1;
  int lineLength = 255;
};

// How the program reads a text file of an archive or a report: rows 0 to 23
// white on blue with a bright bar, Esc ends, five columns a step, lines up to
// 90 characters. On a terminal of 24 rows the window ends on row 22, a line
// shorter, so that the key line on row 24 stays in view.
DispfileOptions readingOptions();
// Writes the reader's key line on row 24 in the current colour, and names
// row 23, below the shortened window, as the row that gives way.
void writeReadingKeyLine(int col, std::string_view text);

// DISPFILE: shows the file in a window of the screen until Enter, Esc or
// an ending key. Returns the ending key as a one-character string, or ""
// when the file cannot be opened.
std::string DISPFILE(std::string_view name, const DispfileOptions& options);
// The same on a file already open for reading. The file stays open.
std::string DISPFILE(dos::ReadOnlyFile& file, const DispfileOptions& options);

// The expression form: DISPFILE(file, top, left, bottom, right, bar line,
// text attribute, bar attribute, ending keys, no bar, sideways step, line
// length), a number that is absent or not a number taking its default.
Value DISPFILE(std::span<const Value> args);

}  // namespace tobrix
