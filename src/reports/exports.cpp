/*
 * Copies the current work area's table to a text file, after a message naming that file; the two
 * exports differ only in message, file name and format.
 */
#include "reports/exports.h"

#include "reports/report_screen.h"
#include "runtime/table/area/table_copy.h"
#include "runtime/table/area/workspace.h"

namespace tobrix {

void exportColumnar() {
  showReportMessage("Creating columnar ASCII format file \"DATABASE.COL\"");
  table::copyToText(table::Workspace::instance().current(), "DATABASE.COL", table::TextFormat::Sdf);
}

void exportDelimited() {
  showReportMessage("Copying database to delimited file \"DATABASE.DEL\"");
  table::copyToText(table::Workspace::instance().current(), "DATABASE.DEL",
                    table::TextFormat::Delimited);
}

}  // namespace tobrix
