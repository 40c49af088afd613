#pragma once

#include <string_view>

#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

// What the reports show while a file is written: the screen cleared and
// one line at row 5, column 5, put up at once since the work can be long.
inline void showReportMessage(std::string_view message) {
  screen().clear();
  screen().writeAt(5, 5, message);
  terminal().present(screen());
}

}  // namespace tobrix
