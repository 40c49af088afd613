#include "catalog/cindex.h"

#include <string_view>

#include "catalog/catalogue_indexes.h"
#include "dos/file_services.h"
#include "runtime/lang/call_stack.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"
#include "runtime/table/area/workspace.h"

namespace tobrix {

namespace {

// The label goes up before its file is built, so the user sees which one
// is in the works.
void showLabel(const char* label) {
  screen().writeNext(label);
  terminal().present(screen());
}

// Every file the program writes whole beside the catalogue.
constexpr std::string_view kFilesWrittenWhole[] = {
    "TYPE.NTX",     "NAME.NTX",     "VENDOR.NTX",  "LIBNAME.NTX",  "RELDATE.NTX",
    "ADDDATE.NTX",  "DBTYPES.NTX",  "TEMP.NTX",    "TYPELIST.TXT", "DISKLIST.TXT",
    "DATABASE.COL", "DATABASE.DEL", "DEFAULT.MEM",
};

}  // namespace

void removeLeftTemporaries() { dos::removeLeftTemporaries(kFilesWrittenWhole); }

void CINDEX() {
  ProcedureFrame frame("CINDEX");
  table::Workspace& workspace = table::Workspace::instance();
  workspace.select("KORVEN");
  screen().clear();
  getList().clear();
  screen().writeAt(5, 0, "Indexing by:");
  removeLeftTemporaries();
  buildCatalogueIndexes(workspace, "", showLabel);
}

}  // namespace tobrix
