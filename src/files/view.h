#pragma once

#include "runtime/lang/value.h"

namespace tobrix {

// Unpacks the archive `zipfile` names into the work directory and lets the
// user read or print the files it holds.
void VIEW(Value& zipfile);

// The key handler of the list of unpacked files: Enter shows the file in
// the viewer, P prints it, Esc ends the list. Gets the list's state, the
// current item (from 1) and its row; returns 2 to go on, 0 to end.
int READFILE(int mode, int n, int row);

}  // namespace tobrix
