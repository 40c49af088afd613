#include "find/browse.h"

#include <string>
#include <vector>

#include "find/catalogue.h"
#include "find/custedit.h"
#include "find/find_choices.h"
#include "look/frame.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/dbedit.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"

namespace tobrix {

void BROWSE() {
  ProcedureFrame frame("BROWSE");
  const std::vector<std::string> fields = {"type", "name", "reldate", "filesize"};
  const std::vector<std::string> fnames = {"Product Type", "Product Name", "Date", "Size"};
  Screen& s = screen();
  setColourOf("NORM");
  // The cleared screen is white on blue in either colour scheme.
  s.setColour("w/b");
  s.clear();
  setColourOf("HI");
  const std::string title = textOf("TITLE") + textOf("CNOTICE");
  s.writeAt(0, 40 - static_cast<int>(title.size() + 1) / 2, title);
  setColourOf("REVERSE");
  s.clearToEnd(23, 0);
  s.writeAt(23, 8, "Select with arrow keys PgUp,PgDn, etc., then press <Enter> Key.");
  s.writeAt(24, 8, "0 file size means the product is not in your library or update.");
  // Both help lines stay in view on a terminal of 24 rows: the line under
  // the column headings gives way.
  s.setRowGivingWay(2);
  setColourOf("NORM");
  DBEDIT(1, 0, 22, 79, fields, nullptr, {}, fnames);
}

// Choice 7: the list and the detail screen in turn, the list reopening on
// the product the detail screen showed last, until Esc in the list.
void browseByType() {
  table::WorkArea& area = find::catalogue();
  area.closeIndexes();
  area.setIndex("TYPE");
  area.goTop();
  for (;;) {
    BROWSE();
    if (LASTKEY() == key::kEsc) break;
    CUSTEDIT("");
  }
}

}  // namespace tobrix
