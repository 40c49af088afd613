#include "reports/creport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/commands.h"
#include "dos/dos_functions.h"
#include "dos/file_services.h"
#include "files/dispfile.h"
#include "files/short_path.h"
#include "look/frame.h"
#include "look/message_box.h"
#include "reports/disklist.h"
#include "reports/exports.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/io/dos_names.h"

namespace tobrix {

namespace {

constexpr int kEsc = 27;

table::WorkArea& mainTable() { return table::Workspace::instance().current(); }

Value str(std::string_view s) { return Value::character(std::string(s)); }

void drawMenu() {
  screen().clear();
  drawFullScreenFrame();
  TITLEBOX(1);
  setColourOf("HI");
  const std::string titler = textOf("TITLER");
  screen().writeAt(1, centredColumn(titler.size()), titler);
  setColourOf("NORM");
  static constexpr const char* kItems[] = {
      "1  Files, dates, disk#s, and descriptions by type",
      "2  Files by disk number",
      "3  Convert to columnar, flat file ASCII form of database",
      "4  Convert to delimited ASCII form of database",
      "5  Print \"README\" file for instructions on this directory",
      "6  Read \"README\" file for instructions on this directory",
  };
  int row = 6;
  for (const char* item : kItems) screen().writeAt(row++, 11, item);
  screen().writeAt(row + 1, 11, "R  Return (to previous menu)");
}

// A one-character answer at row 15, column 5, the field one column after
// the prompt, upper case, kept until `valid` holds.
void askOneCharacter(std::string_view prompt, std::string_view variable, std::string_view valid) {
  screen().writeAt(15, 5, prompt);
  getList().addVariable(15, 5 + static_cast<double>(prompt.size()) + 1, variable, "!", valid);
}

// L restricts the choice to the products in the library, those with a disk
// number. Esc keeps what the field holds: it does not cancel.
void askLibraryQuestion() {
  memvars().assign("ANSR", str("L"));
  askOneCharacter("Include only products in Library (L), or all products (A)?", "ANSR",
                  "ansr$'AL'");
  getList().read();
  if (textOf("ANSR") == "L") mainTable().setFilter("disknum<>0");
}

void readmeMissing() {
  screen().clear();
  screen().writeAt(5, 5, "Sorry, can't find the README file. Press any key to continue.");
  memvars().assign("M", Value::numeric(keyboard().waitKey()));
}

// The disc's README: the program's directory's own, else the catalogue
// folder's (where an installed program's directory is not the disc's).
std::string readmeName() {
  if (dos::fileExists("README")) return "README";
  std::string folder = textOf("STARTDRIVE") + textOf("STARTDIR");
  if (!folder.ends_with('\\')) folder += '\\';
  return dos::fileExists(folder + "README") ? folder + "README" : std::string();
}

void printReadme() {
  const std::string readme = readmeName();
  if (readme.empty()) {
    readmeMissing();
    return;
  }
  const std::vector<std::string> trouble = dos::printFile(readme);
  if (!trouble.empty()) showMessageBox(trouble);
}

void readReadme() {
  const std::string readme = readmeName();
  if (readme.empty()) {
    readmeMissing();
    return;
  }
  screen().clear();
  setColourOf("REVERSE");
  writeReadingKeyLine(28, "Press <Esc> key to exit.");
  setColourOf("NORM");
  // The window, bar and keys the archive documents are read with.
  DISPFILE(readme, readingOptions());
  screen().clear();
}

// The menu's notices go on the row below its entry line, inside the frame.
constexpr std::size_t kNoticeRoom = 78 - 5;

// What the menu says about a listing or export that did not come out
// whole.
std::string incompleteNotice(const OutputIncomplete& e) {
  std::string text = e.name() + " was not written: ";
  text += e.reason() + ".";
  if (text.size() > kNoticeRoom) text.resize(kNoticeRoom);
  return text;
}

// The file each choice writes, for the choices that write one.
std::string_view fileWrittenBy(const std::string& choice) {
  if (choice == "1") return "TYPELIST.TXT";
  if (choice == "2") return "DISKLIST.TXT";
  if (choice == "3") return "DATABASE.COL";
  if (choice == "4") return "DATABASE.DEL";
  return {};
}

// Where a listing or export went, as the host names it: the program's
// directory may be a folder under XDG_DATA_HOME nobody would guess.
std::string writtenNotice(std::string_view file) {
  const std::optional<std::string> path = dos::hostPathOf(file);
  if (!path) return {};
  const std::string before = "Written to ";
  const std::string shown = bytesFromUtf8Lossy(codePage(), dos::displayName(*path));
  return before + shortPath(shown, kNoticeRoom - before.size());
}

void runChoice(const std::string& choice) {
  if (choice == "1") {
    DISKLIST();
  } else if (choice == "5") {
    printReadme();
  } else if (choice == "6") {
    readReadme();
  } else if (choice == "4") {
    askLibraryQuestion();
    exportDelimited();
  } else if (choice == "2") {
    askLibraryQuestion();
    listByDiskNumber();
  } else if (choice == "3") {
    askLibraryQuestion();
    exportColumnar();
  }
}

}  // namespace

void CREPORT() {
  ProcedureFrame frame("CREPORT");
  mainTable().closeIndexes();
  memvars().assign("TITLER", str(textOf("TITLE") + " Reports and Conversion Menu"));
  std::string notice;
  for (;;) {
    drawMenu();
    if (!notice.empty()) screen().writeAt(17, 5, notice);
    const int key = readMenuSelection(15, "choice$'123456R'");
    const std::string choice = textOf("CHOICE");
    if (key == kEsc || choice == "R") {
      screen().clear();
      return;
    }
    notice.clear();
    try {
      runChoice(choice);
      if (const std::string_view file = fileWrittenBy(choice); !file.empty())
        notice = writtenNotice(file);
    } catch (const OutputIncomplete& e) {
      // The listing's or export's own ending did not run: put the line
      // output back and drop the index the listing by disk number closes.
      lineOutput().setAlternate(false);
      lineOutput().setConsole(true);
      if (choice == "2") mainTable().closeIndexes();
      notice = incompleteNotice(e);
    }
    mainTable().setFilter("");
  }
}

}  // namespace tobrix
