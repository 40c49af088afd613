// Choices 5, 6 and 8: the date searches and the free-text search.
#include "find/catalogue.h"
#include "find/custedit.h"
#include "find/find_choices.h"
#include "find/not_found_message.h"
#include "find/trimmed_text.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"

namespace tobrix {

namespace {

constexpr int kPresetDaysBack = 180;

// The twelve text fields joined in this order, padding blanks included, so
// a text may match across the end of one field and the start of the next.
constexpr const char* kFreeTextFilter =
    "text$uppe(name+vendor+phones+catname+address1+address2+address3+country+price+type+"
    "descriptio+advert)";

// Starts on the first entry dated on or after the date typed, or on the
// most recent one when the date is left blank.
void dateSearch(const char* index) {
  table::WorkArea& area = find::catalogue();
  area.closeIndexes();
  area.setIndex(index);
  area.goTop();
  Value& findname = memvars().assign("FINDNAME", Value::date(today() - kPresetDaysBack));
  screen().writeAt(21, 2, "Enter date to start search: ");
  getList().addVariable(21, screen().col() + 1, "FINDNAME");
  screen().writeAt(22, 5, "(Leave blank to start from most recent)");
  getList().read();
  if (LASTKEY() == key::kEsc) return;
  table::Workspace& workspace = table::Workspace::instance();
  if (find::trimmed(dtoc(findname.julian())).size() < 8) {
    area.goBottom();
  } else {
    workspace.setSoftSeek(true);
    area.seek(findname);
  }
  CUSTEDIT("");
  workspace.setSoftSeek(false);
}

}  // namespace

void releaseDateSearch() { dateSearch("RELDATE"); }

void changeDateSearch() { dateSearch("ADDDATE"); }

// Table order, through a filter that the detail screen's moves honour; the
// filter goes again before the menu comes back.
void freeTextSearch() {
  table::WorkArea& area = find::catalogue();
  area.closeIndexes();
  Value& text = memvars().assign("TEXT", Value::character(std::string(15, ' ')));
  screen().writeAt(21, 5, "Enter characters, word, or phrase to search for:");
  getList().addVariable(21, screen().col() + 1, "TEXT");
  getList().read();
  if (LASTKEY() == key::kEsc) return;
  text = Value::character(find::upperTrimmed(text.text()));
  area.setFilter(kFreeTextFilter);
  area.goTop();
  if (area.eof()) {
    find::notFoundMessage(22);
  } else {
    CUSTEDIT("");
  }
  area.setFilter("");
}

}  // namespace tobrix
