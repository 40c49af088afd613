#pragma once

namespace tobrix::find {

// Writes "Not found; Strike any key to continue..." at `row`, column 5,
// drops keys typed ahead and waits for one, which goes into M.
void notFoundMessage(int row);

}  // namespace tobrix::find
