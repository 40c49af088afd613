#include "find/pickit.h"

#include "look/frame.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/memo.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"
#include "text/ascii.h"

namespace tobrix {

namespace {

// The frames with a blank as the ninth character, which clears the inside.
constexpr std::string_view kListBox = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ";
constexpr std::string_view kDetailBox = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";

// The working values of one call of PICKIT, shared with its PC_ routines.
struct Picker {
  explicit Picker(table::WorkArea& area) : types(area) {}

  table::WorkArea& types;
  int scrltop = 2;
  int scrlbot = 23;
  int scrlheight = scrlbot - scrltop + 1;
  int currow = scrltop;
  std::uint32_t firstrec = 0;
  std::uint32_t lastrec = 0;
  std::string cDetail;  // colour of the description

  std::string type() { return types.field("TYPE").text(); }
};

void PC_DETAIL(Picker& p) {
  ProcedureFrame frame("PC_DETAIL");
  screen().setColour(p.cDetail);
  const Value definition = p.types.field("DEFINITION");
  DTEXT(2, 28, 7, 77, definition.isCharacter() ? definition.text() : std::string());
}

void PC_HIDSP(Picker& p) {
  ProcedureFrame frame("PC_HIDSP");
  PC_DETAIL(p);
  setColourOf("REVERSE");
  screen().writeAt(p.currow, 2, p.type());
}

void PC_LODSP(Picker& p) {
  ProcedureFrame frame("PC_LODSP");
  setColourOf("NORM");
  screen().writeAt(p.currow, 2, p.type());
}

// Draws a page from the current record. With setToTop the page's first
// record becomes current again, on the top row; otherwise the last one
// drawn stays current, on its row.
void PC_DISP(Picker& p, bool setToTop) {
  ProcedureFrame frame("PC_DISP");
  setColourOf("NORM");
  screen().box(1, 1, 24, 20, kListBox);
  const std::uint32_t toprec = p.types.recno();
  int thisrow = p.scrltop;
  while (!p.types.eof() && thisrow <= p.scrlbot) {
    screen().writeAt(thisrow, 2, p.type());
    p.types.skip(1);
    ++thisrow;
  }
  if (setToTop) {
    p.types.goTo(toprec);
    p.currow = p.scrltop;
  } else {
    p.types.skip(-1);
    p.currow = thisrow - 1;
  }
}

void drawFrame() {
  setColourOf("HI");
  screen().clear();
  setColourOf("REVERSE");
  screen().writeAt(0, 1, "     File Types     ");
  screen().writeAt(0, 26, std::string(19, ' ') + "Type Description" + std::string(19, ' '));
  setColourOf("NORM");
  screen().box(1, 1, 24, 20, kListBox);
  screen().box(1, 26, 8, 79, kDetailBox);
  setColourOf("HI");
  screen().box(10, 26, 14, 69, kDetailBox);
  screen().writeAt(11, 28, "Use arrow keys to highlight the type you");
  screen().writeAt(12, 28, "want. Press <Enter> to select, <Esc> to");
  screen().writeAt(13, 28, "exit without selecting a type.");
}

void redraw(Picker& p, bool setToTop) {
  PC_DISP(p, setToTop);
  PC_HIDSP(p);
}

// A letter or digit: the first type whose key starts with it or, failing
// that, the next higher one (SOFTSEEK is on); the bell when there is none.
void jumpTo(Picker& p, char skey) {
  const std::uint32_t saverec = p.types.recno();
  p.types.seek(Value::character(std::string(1, skey)));
  if (!p.types.eof()) {
    redraw(p, true);
  } else {
    lineOutput().write("\a");
    p.types.goTo(saverec);
  }
}

void up(Picker& p) {
  if (p.types.recno() == p.firstrec) return;
  if (p.currow > p.scrltop) {
    PC_LODSP(p);
    --p.currow;
    p.types.skip(-1);
    PC_HIDSP(p);
  } else {
    p.types.skip(-1);
    redraw(p, true);
  }
}

void down(Picker& p) {
  if (p.types.recno() == p.lastrec) return;
  if (p.currow < p.scrlbot) {
    PC_LODSP(p);
    ++p.currow;
    p.types.skip(1);
    PC_HIDSP(p);
  } else {
    p.types.skip(2 - p.scrlheight);
    redraw(p, false);
  }
}

void pageDown(Picker& p) {
  p.types.skip(p.scrltop - p.currow + 2 * p.scrlheight - 1);
  if (p.types.eof()) {
    p.types.skip(-p.scrlheight);
    redraw(p, false);
  } else {
    p.types.skip(1 - p.scrlheight);
    redraw(p, true);
  }
}

void pageUp(Picker& p) {
  p.types.skip(p.scrltop - p.currow - p.scrlheight);
  if (p.types.bof()) p.types.goTop();
  redraw(p, true);
}

void end(Picker& p) {
  p.types.goBottom();
  p.types.skip(1 - p.scrlheight);
  if (p.types.bof()) p.types.goTop();
  redraw(p, false);
}

// A click on a type in the list puts the highlight on it; a click
// anywhere else, or on a row past the last type, does nothing.
void clickAt(Picker& p, int row, int col) {
  if (row < p.scrltop || row > p.scrlbot || col < 2 || col > 19 || row == p.currow) return;
  const std::uint32_t saverec = p.types.recno();
  p.types.skip(row - p.currow);
  const bool there = !p.types.eof() && !p.types.bof();
  p.types.goTo(saverec);
  if (!there) return;
  PC_LODSP(p);
  p.types.skip(row - p.currow);
  p.currow = row;
  PC_HIDSP(p);
}

void actOn(Picker& p, int xkey) {
  const char skey = upperIn(codePage(), static_cast<char>(xkey));
  if (xkey >= 0 && xkey < 256 &&
      (isAsciiLetter(skey) || isAsciiDigit(skey) || isUpperIn(codePage(), skey))) {
    jumpTo(p, skey);
    return;
  }
  switch (xkey) {
    case key::kUp: up(p); break;
    case key::kDown: down(p); break;
    case key::kPgDn: pageDown(p); break;
    case key::kPgUp: pageUp(p); break;
    case key::kHome:
      p.types.goTop();
      redraw(p, true);
      break;
    case key::kEnd: end(p); break;
    default: break;
  }
}

}  // namespace

std::string DTEXT(int top, int left, int bottom, int right, std::string_view name) {
  ProcedureFrame frame("DTEXT");
  for (int x = 1; x <= bottom - top; ++x) {
    screen().writeAt(top + x - 1, left, MEMOLINE(name, right - left, x));
  }
  return std::string();
}

void PICKIT(Value& pickedType, Value& startRec) {
  ProcedureFrame frame("PICKIT");
  // Down and back up before any key of the user's: the highlight settles
  // where it opened, the first and last types aside.
  KEYBOARD(std::string{static_cast<char>(key::kDown), static_cast<char>(key::kUp)});
  table::Workspace& workspace = table::Workspace::instance();
  workspace.setSoftSeek(true);
  workspace.select("DBTYPES");
  Picker p(workspace.current());
  p.types.setIndex("DBTYPES");
  p.types.goTop();
  p.firstrec = p.types.recno();
  p.types.goBottom();
  p.lastrec = p.types.recno();
  const auto start = static_cast<std::uint32_t>(startRec.isNumeric() ? startRec.number() : 1);
  p.types.goTo(start);
  p.cDetail = textOf("NORM");

  drawFrame();
  const ScreenImage pck = screen().save();
  p.types.goTo(start);
  redraw(p, true);

  int xkey = 0;
  while (xkey != key::kEsc && xkey != key::kEnter) {
    const KeyEvent input = keyboard().waitInput();
    if (input.isMouse()) {
      clickAt(p, input.row, input.col);
      continue;
    }
    xkey = input.code;
    actOn(p, xkey);
  }

  screen().restore(pck);
  setColourOf("NORM");
  pickedType = Value::character(p.type());
  startRec = Value::numeric(p.types.recno());
  workspace.setSoftSeek(false);
}

}  // namespace tobrix
