#include "runtime/screen/runtime_state.h"

#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"

namespace tobrix {

void resetRuntimeState() {
  table::Workspace& workspace = table::Workspace::instance();
  workspace.closeAll();
  workspace.select(1);
  workspace.setSoftSeek(false);
  memvars().clear();
  setExact(false);
  setCodePage(CodePage::Cp437);
  getList().clear();
  keyboard().flush();
  setScoreboard(true);
  screen().setColours(ColourSettings{});
  screen().clear();
  screen().setCursorVisible(true);
  try {
    lineOutput().closeAlternateFile();
  } catch (...) {
    // A file that cannot be finished is of no use to the next test either.
  }
  lineOutput().setAlternate(false);
  lineOutput().setConsole(true);
}

}  // namespace tobrix
