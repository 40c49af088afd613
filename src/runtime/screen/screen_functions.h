#pragma once

namespace tobrix {

// Makes ROW, COL, LASTKEY, INKEY and ISCOLOR callable from expressions.
// Safe to call more than once; the screen does it when it is first used.
void registerScreenFunctions();

}  // namespace tobrix
