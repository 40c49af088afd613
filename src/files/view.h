#pragma once

#include "runtime/lang/value.h"

namespace tobrix {

// Unpacks the archive `zipfile` names into the work directory and lets the
// user read or print the files it holds.
void VIEW(Value& zipfile);

}  // namespace tobrix
