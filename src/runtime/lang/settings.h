#pragma once

namespace tobrix {

// SET EXACT: off (the default) makes a = b hold when a begins with b; on,
// both sides are compared without their trailing blanks.
void setExact(bool on);
bool exactOn();

}  // namespace tobrix
