#pragma once

#include <string>
#include <vector>

namespace tobrix {

// Something the user has to read before going on, such as why a file was
// not printed: a box over the middle of the screen holding `lines` (UTF-8,
// each wrapped at blanks to the box's width, control characters shown as
// "?"), with "Press any key to continue." under them. Waits for a key, then
// puts the screen back as it was. What does not fit ends in a line saying
// how much was left out.
void showMessageBox(const std::vector<std::string>& lines);

}  // namespace tobrix
