#pragma once

#include <functional>
#include <string_view>

#include "runtime/table/area/workspace.h"

namespace tobrix {

// Builds the catalogue's index files, six on the catalogue (alias KORVEN)
// from one pass over it and one on the type table (alias DBTYPES), in the
// folder `folder` ("" for the current one, else ending in a separator),
// replacing files of the same names. `showLabel` gets the label of each
// file before the work on it: " type", ", name", ..., ", typedefs". Leaves
// the catalogue current with NAME controlling it, on its first record, and
// the type table with its index open.
void buildCatalogueIndexes(table::Workspace& workspace, std::string_view folder,
                           const std::function<void(const char* label)>& showLabel);

}  // namespace tobrix
