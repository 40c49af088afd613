#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace tobrix {

// What DBEDIT tells its handler, and what the handler answers.
namespace dbedit {
inline constexpr int kIdle = 0;       // no key waiting
inline constexpr int kHitTop = 1;     // tried to move above the first record
inline constexpr int kHitBottom = 2;  // tried to move below the last record
inline constexpr int kEmpty = 3;      // no records to show
inline constexpr int kException = 4;  // a key the browser does not handle itself

inline constexpr int kAbort = 0;     // end the browser
inline constexpr int kContinue = 1;  // go on
inline constexpr int kRefresh = 2;   // draw the rows again and go on
}  // namespace dbedit

// Gets (mode, current column from 1).
using DbeditHandler = std::function<int(int mode, int column)>;

// DBEDIT: browses the current work area's records in its controlling order
// (filter honoured) in the window: the headings on the window's first row,
// a line of CHR(205) with CHR(209) under each column separator on the
// second, and a record per row from the current one down. Columns are the
// values of the expressions (text, evaluated for every row), as wide as
// the wider of heading and value, separated by blank, CHR(179), blank; the
// current cell is in the enhanced colour, the rest in the standard one.
// Columns that do not fit are brought in by panning. Keys: Up, Down, PgUp,
// PgDn, Ctrl-PgUp, Ctrl-PgDn move among records; Left, Right, Home, End,
// Ctrl-Home, Ctrl-End among columns; Ctrl-Left and Ctrl-Right pan. Without
// a handler Enter and Esc end it with the highlighted record current and
// other keys are ignored; with one, every other key goes to the handler.
// Missing headings are the expressions' texts; a picture other than empty
// is applied with TRANSFORM.
void DBEDIT(int top, int left, int bottom, int right, const std::vector<std::string>& columns,
            const DbeditHandler& handler = nullptr, const std::vector<std::string>& pictures = {},
            const std::vector<std::string>& headings = {},
            std::source_location where = std::source_location::current());

}  // namespace tobrix
