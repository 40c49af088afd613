#pragma once

#include <string_view>

namespace tobrix {

// The double frame around the whole screen, and the title band drawn over
// its top: the band's bottom corners are T-pieces, so its lower edge joins
// the frame's sides.
inline constexpr std::string_view kFullScreenFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
inline constexpr std::string_view kTitleBandFrame = "\xC9\xCD\xBB\xBA\xB9\xCD\xCC\xBA";

// Draws the full-screen frame in the current colour, leaving the inside.
void drawFullScreenFrame();

// TITLEBOX: the title band from row 0 to row LINES + 1, inside untouched.
void TITLEBOX(int lines);

// CENTER: writes STRING on ROW centred on column 40 (fraction dropped) in
// the current colour; returns 0.
int CENTER(int row, std::string_view string);

// SET COLOR TO &variable: the colour string that NORM, HI or REVERSE
// holds; nothing changes while the variable holds no text.
void setColourOf(std::string_view variable);

// A menu's selection: "R" stored in CHOICE, "Enter selection:" at `row`,
// column 5, and a one-character upper-case field for CHOICE one column after
// it, kept until `valid` holds; keys typed ahead are dropped before the
// read. Returns the key that ended it.
int readMenuSelection(int row, std::string_view valid);

// The column at which a text of `length` starts when centred on column 40.
int centredColumn(std::size_t length);

}  // namespace tobrix
