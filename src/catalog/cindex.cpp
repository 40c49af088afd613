#include "catalog/cindex.h"

#include "runtime/lang/call_stack.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"
#include "runtime/table/workspace.h"

namespace tobrix {

namespace {

struct IndexStep {
  const char* label;
  const char* file;
  const char* key;
};

constexpr IndexStep kCatalogueIndexes[] = {
    {" type", "TYPE", "uppe(type)"},        {", name", "NAME", "uppe(name)"},
    {", vendor", "VENDOR", "uppe(vendor)"}, {", filename", "LIBNAME", "catname"},
    {", date", "RELDATE", "reldate"},       {", change date", "ADDDATE", "adddate"},
};

// The label goes up before its file is built, so the user sees which one
// is in the works.
void showLabel(const char* label) {
  screen().writeNext(label);
  terminal().present(screen());
}

}  // namespace

void CINDEX() {
  ProcedureFrame frame("CINDEX");
  table::Workspace& workspace = table::Workspace::instance();
  workspace.select("KORVEN");
  screen().clear();
  getList().clear();
  screen().writeAt(5, 0, "Indexing by:");
  for (const IndexStep& step : kCatalogueIndexes) {
    showLabel(step.label);
    workspace.current().indexOn(step.key, step.file);
  }
  workspace.current().closeIndexes();
  workspace.current().setIndex("NAME");
  workspace.current().goTop();

  workspace.select("DBTYPES");
  showLabel(", typedefs");
  workspace.current().indexOn("uppe(type)", "DBTYPES");
  workspace.select("KORVEN");
}

}  // namespace tobrix
