/*
 * Reselects the catalogue on every call, so lookups work even after PICKIT has left DBTYPES
 * current.
 */
#include "find/catalogue.h"

#include "runtime/table/area/workspace.h"

namespace tobrix::find {

table::WorkArea& catalogue() {
  table::Workspace& workspace = table::Workspace::instance();
  workspace.select("KORVEN");
  return workspace.current();
}

}  // namespace tobrix::find
