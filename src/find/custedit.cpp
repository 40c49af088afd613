#include "find/custedit.h"

#include <string>

#include "files/fcopy.h"
#include "files/view.h"
#include "find/catalogue.h"
#include "find/trimmed_text.h"
#include "look/frame.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/memo.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

namespace {

using find::trimmed;

constexpr int kMemoWidth = 74;
constexpr const char* kHelpLine =
    "N,PgDn,CR-Next P,PgUp-Previous M-More Info V-View Contents C-Copy X,Esc-Exit ";

// Column one blank past the last thing written: where an item placed
// "after" the previous one starts.
int after() { return screen().col() + 1; }

void labelled(int row, int col, std::string_view label, const Value& value) {
  screen().writeAt(row, col, label);
  displayField(row, after(), value);
}

// The remark on the vendor's address: a value beginning with N, M or U.
std::string addressStatus(const Value& goodAddress) {
  const char code =
      goodAddress.isCharacter() && !goodAddress.text().empty() ? goodAddress.text().front() : ' ';
  switch (code) {
    case 'N': return "Last known data for vendor   ";
    case 'M': return "Moved, no forwarding address ";
    case 'U': return "Vendor unknown to Post Office";
    default: return std::string(29, ' ');
  }
}

// The archive's name as the screen shows it: name.zip in 12 columns.
std::string shownArchiveName(const std::string& catname) {
  std::string name = catname + ".zip";
  name.resize(12, ' ');
  return name;
}

void drawMemoLines(int firstRow, int count, const std::string& text) {
  for (int n = 1; n <= count; ++n) {
    screen().writeAt(firstRow + n - 1, 3, MEMOLINE(text, kMemoWidth, n));
  }
}

void drawEntry(table::WorkArea& area) {
  Screen& s = screen();
  setColourOf("NORM");
  drawFullScreenFrame();
  const std::string title = textOf("TITLE") + textOf("CNOTICE");
  setColourOf("HI");
  s.writeAt(0, 39 - static_cast<int>(title.size() + 1) / 2, " " + title + " ");

  setColourOf("NORM");
  s.writeAt(2, 3, std::string(76, ' '));
  labelled(2, 3, "Name", area.field("NAME"));
  const std::string catname = trimmed(area.field("CATNAME").text());
  if (!catname.empty()) {
    labelled(2, after(), "Filename", Value::character(shownArchiveName(catname)));
  } else {
    s.writeAt(2, after(), "Product not on disc  ");
  }
  labelled(2, after(), "Released", area.field("RELDATE"));

  labelled(3, 3, "Vendor ", area.field("VENDOR"));
  labelled(3, after(), "Entry last updated", area.field("ADDDATE"));
  labelled(4, 3, "Address", area.field("ADDRESS1"));
  s.writeAt(4, after(), addressStatus(area.field("GOODADDRES")));
  labelled(5, 3, "       ", area.field("ADDRESS2"));
  labelled(6, 3, "       ", area.field("ADDRESS3"));
  displayField(6, after(), area.field("COUNTRY"));
  labelled(7, 3, "Phone", area.field("PHONES"));
  labelled(8, 3, "Web", area.field("WEB"));
  labelled(9, 3, "Type", area.field("TYPE"));
  labelled(9, after(), "Price", area.field("PRICE"));
  labelled(9, after(), "File size", area.field("FILESIZE"));

  setColourOf("REVERSE");
  drawMemoLines(10, 4, area.field("DESCRIPTIO").text());
  setColourOf("NORM");
  s.clearRect(14, 3, 22, 78);
  const std::string advert = area.field("ADVERT").text();
  if (!trimmed(advert).empty()) {
    setColourOf("HI");
    s.writeAt(14, 20, "Additional Product Information:");
    setColourOf("REVERSE");
    drawMemoLines(15, 8, advert);
  }
  setColourOf("REVERSE");
  s.writeAt(23, 1, kHelpLine);
  setColourOf("NORM");
}

// Row 23 blanked from column 1 and a message written over it.
void statusMessage(std::string_view text) {
  screen().writeAt(23, 1, std::string(78, ' '));
  screen().writeAt(23, 1, text);
}

// A search text goes to the terminal at once: the skip after it may read
// through a large catalogue before the program waits for a key again.
void searchMessage(std::string_view text) {
  setColourOf("REVERSE");
  statusMessage(text);
  setColourOf("NORM");
  terminal().present(screen());
}

void nextEntry(table::WorkArea& area) {
  searchMessage("Searching for next entry...");
  area.skip(1);
  if (area.eof()) {
    statusMessage("Last matching entry. Strike any key to continue...");
    // The key only dismisses the message, Esc included.
    keyboard().waitKey();
    area.skip(-1);
  }
}

void previousEntry(table::WorkArea& area) {
  searchMessage("Searching for previous entry...");
  area.skip(-1);
}

void viewArchive(table::WorkArea& area) {
  const std::string catname = trimmed(area.field("CATNAME").text());
  if (catname.empty()) return;
  Value& zipfile = memvars().declarePrivate("ZIPFILE");
  zipfile = Value::character(catname + ".ZIP");
  VIEW(zipfile);
}

void moreInformation(table::WorkArea& area) {
  setColourOf("REVERSE");
  MEMOEDIT(area.field("ADVERT").text(), 15, 3, 22, 76);
  setColourOf("NORM");
}

// Acts on one key; false when the key leaves the screen.
bool actOn(int code, table::WorkArea& area) {
  switch (code) {
    case key::kHome: area.goTop(); break;
    case key::kEnd: area.goBottom(); break;
    case 'C':
    case 'c': FCOPY(); break;
    case 'V':
    case 'v': viewArchive(area); break;
    case 'X':
    case 'x':
    case key::kEsc: return false;
    case key::kEnter:
    case key::kPgDn:
    case 'N':
    case 'n':
    case key::kDown: nextEntry(area); break;
    case key::kPgUp:
    case 'P':
    case 'p':
    case key::kUp: previousEntry(area); break;
    case 'M':
    case 'm': moreInformation(area); break;
    default: break;
  }
  return true;
}

}  // namespace

void CUSTEDIT(std::string_view) {
  ProcedureFrame frame("CUSTEDIT");
  table::WorkArea& area = find::catalogue();
  screen().clear();
  while (!area.eof()) {
    drawEntry(area);
    // Keys typed while the entry was drawn are dropped: only a key pressed
    // after the redraw acts.
    keyboard().flush();
    const int code = keyboard().waitKey();
    memvars().assign("M", Value::numeric(code));
    getList().clear();
    if (!actOn(code, area)) break;
  }
}

}  // namespace tobrix
