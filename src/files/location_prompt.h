#pragma once

#include <string>
#include <string_view>

namespace tobrix {

// The location prompts of the copy and the document reader. A location is
// edited in a field of 30 columns that scrolls, so a longer location stays
// whole on screen and in DEFAULT.MEM.
inline constexpr int kLocationColumns = 30;

// Makes the location variable (DEFZIP, DEFWORK) ready for its field: "A:"
// when it was never set, and room to type on past the 30 columns.
void prepareLocation(std::string_view variable);
// Shows `prompt` at row 5, column 1 and reads the location into its field
// one column after it.
void readLocation(std::string_view prompt, std::string_view variable);
// Trailing blanks off, upper case, at most two trailing backslashes off;
// then the DEF* variables are saved to DEFAULT.MEM.
void normaliseLocation(std::string_view variable);
// The location's text as normalised ("" while it is not text).
std::string locationText(std::string_view variable);

}  // namespace tobrix
