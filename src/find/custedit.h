#pragma once

#include <string_view>

namespace tobrix {

// CUSTEDIT: the product detail screen. Shows the catalogue's current record
// and steps through the records in the order of the controlling index and
// the filter the caller set, until X or Esc. The argument is not used (the
// callers pass "" or " "). Returns at once when the catalogue is at end of
// file; otherwise returns on the record shown last, index and filter as
// they were.
void CUSTEDIT(std::string_view unused = {});

}  // namespace tobrix
