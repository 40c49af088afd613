#pragma once

#include <string>
#include <string_view>

#include "runtime/lang/value.h"

namespace tobrix {

// PICKIT: the two-pane type picker over DBTYPES in the order of its index.
// Opens on the type record STARTREC; on return, after Enter or Esc alike,
// PICKEDTYPE holds the highlighted TYPE and STARTREC its record number,
// and LASTKEY() tells which key ended it. Leaves the type table selected,
// SOFTSEEK off and the picker's empty frame on the screen.
void PICKIT(Value& pickedType, Value& startRec);

// DTEXT: memo lines 1 to BOTTOM - TOP of NAME at width RIGHT - LEFT, one per
// row from TOP at column LEFT, blanks past the end of the text. Returns "".
std::string DTEXT(int top, int left, int bottom, int right, std::string_view name);

}  // namespace tobrix
