#pragma once

#include <string>
#include <string_view>

#include "runtime/table/work_area.h"

namespace tobrix::find {

// TRIM and UPPER(TRIM(...)) of a text.
std::string trimmed(std::string_view text);
std::string upperTrimmed(std::string_view text);

// Selects the catalogue (alias KORVEN) and returns its work area.
table::WorkArea& catalogue();

// Writes "Not found; Strike any key to continue..." at `row`, column 5,
// drops keys typed ahead and waits for one, which goes into M.
void notFoundMessage(int row);

}  // namespace tobrix::find
