#pragma once

#include "runtime/table/area/work_area.h"

namespace tobrix::find {

// Selects the catalogue (alias KORVEN) and returns its work area.
table::WorkArea& catalogue();

}  // namespace tobrix::find
