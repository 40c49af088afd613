#include "app/korventa.h"

#include "catalog/cindex.h"
#include "dos/dos_functions.h"
#include "dos/file_services.h"
#include "dos/program_home_hold.h"
#include "find/find_choices.h"
#include "info/custhelp.h"
#include "look/edition.h"
#include "look/frame.h"
#include "reports/creport.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/mem_file.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"
#include "runtime/table/area/merge_supplement.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/io/dos_names.h"
#include "text/ascii.h"

namespace tobrix {

namespace {

table::Workspace& workspace() { return table::Workspace::instance(); }

std::optional<StartupOpenFailure>& openFailure() {
  static std::optional<StartupOpenFailure> failure;
  return failure;
}

Value str(std::string_view s) { return Value::character(std::string(s)); }

void workOutProgramDirectory() {
  Value& exedir = memvars().assign("EXEDIR", str(dos::argument(0)));
  memvars().assign("EXEDRIVE", str(exedir.text().substr(0, 2)));
  dos::selectDriveNamed(textOf("EXEDRIVE"));
  exedir = str(exedir.text().size() > 2 ? exedir.text().substr(2) : std::string());
  const std::string directory = programDirectory(exedir.text());
  memvars().assign("START",
                   Value::numeric(directory == "\\" ? 0 : static_cast<double>(directory.size())));
  exedir = str(directory);
  dos::changeDirectory(directory);
}

void chooseColourScheme() {
  const bool monochrome = textOf("COLOR").starts_with("/M");
  if (ISCOLOR() && !monochrome) {
    memvars().assign("NORM", str("w/b"));
    memvars().assign("HI", str("+gr/b"));
    memvars().assign("REVERSE", str("n/w"));
  } else {
    memvars().assign("NORM", str("w/n"));
    memvars().assign("HI", str("+wu/n"));
    memvars().assign("REVERSE", str("n/w"));
  }
}

void mergeSupplement() {
  if (dos::fileExists("morerecs.dbf")) {
    screen().clear();
    screen().writeAt(5, 5, "Wait while the full database is assembled...");
    terminal().present(screen());
  }
  // The merge keeps a marker beside the catalogue, so a merge cut short by
  // a kill is finished on the next start without losing or doubling
  // records; that is why it runs even when the supplement is gone.
  table::mergeSupplement(workspace().current(), "MORERECS");
  // The index files already there were built for this catalogue before the
  // merge: still its own, though the merged records wait for choice 9.
  dos::programChangedCatalogue();
}

// DEFAULT.MEM comes with the disc or the folder, from anyone: it gives back
// the four saved locations and nothing else, each only as a text or as
// false (what it holds before it is first set). The program's folder, the
// title and any other name in the file are left alone.
void restoreSavedLocations() {
  for (SavedVariable& var : readMemory("DEFAULT")) {
    const bool savedLocation = var.name == "DEFZIP" || var.name == "DEFZIPDRIV" ||
                               var.name == "DEFWORK" || var.name == "DEFZIPDIR";
    const bool fits = var.value.isCharacter() || (var.value.isLogical() && !var.value.flag());
    if (savedLocation && fits) memvars().assign(var.name, std::move(var.value));
  }
}

void drawMenu() {
  screen().clear();
  getList().clear();
  drawFullScreenFrame();
  TITLEBOX(2);
  setColourOf("HI");
  const std::string title = textOf("TITLE") + textOf("CNOTICE");
  screen().writeAt(1, centredColumn(title.size()), title);
  setColourOf("NORM");
  screen().writeAt(2, 16, kContactLine);
  static constexpr const char* kLines[] = {
      "1  Program name lookup",
      "2  Vendor lookup",
      "3  File type lookup",
      "4  Library file name lookup",
      "5  Products produced after a date",
      "6  Recent changes",
      "7  Browse entire directory by type of product",
      "8  Free text search",
      "9  Create index files by vendor, name, library name, and type",
      "0  Reports, documentation, and data conversion",
  };
  int row = 5;
  for (const char* line : kLines) screen().writeAt(row++, 11, line);
  screen().writeAt(16, 11, "H  About this program, Vantry, and distributors");
  screen().writeAt(17, 11, "R  Return (exit this program)");
}

[[noreturn]] void leaveProgram(int status = 0) {
  screen().setColour("w/n");
  const Value& drive = memvars().get("STARTDRIVE");
  dos::selectDriveNamed(drive.isCharacter() ? drive.text() : std::string());
  const Value& dir = memvars().get("STARTDIR");
  if (dir.isCharacter()) dos::changeDirectory(dir.text());
  screen().clear();
  workspace().closeAll();
  throw ProgramEnd{status};
}

// One pass of the menu: drawn, read, and the choice run.
void runMenuPass() {
  drawMenu();
  const int key = readMenuSelection(19, "choice$'1234567890HRD' .or.choice=chr(200)");
  const std::string choice = textOf("CHOICE");
  if (key == key::kEsc) leaveProgram();
  if (choice == "6") {
    changeDateSearch();
  } else if (choice == "5") {
    releaseDateSearch();
  } else if (choice == "7") {
    browseByType();
  } else if (choice == "0") {
    CREPORT();
  } else if (choice == "H") {
    CUSTHELP();
  } else if (choice == "8") {
    freeTextSearch();
  } else if (choice == "9") {
    CINDEX();
  } else if (choice == "R") {
    leaveProgram();
  } else if (choice == "1") {
    programNameLookup();
  } else if (choice == "4") {
    libraryNameLookup();
  } else if (choice == "3") {
    fileTypeLookup();
  } else if (choice == "2") {
    vendorLookup();
  } else {
    // D and character 200 draw the menu again, and the whole terminal
    // with it, over whatever else has written to it.
    terminal().repaint();
  }
}

void mainMenu() {
  memvars().declarePrivate("CHOICE");
  memvars().declarePrivate("FINDNAME");
  memvars().declarePrivate("ITEM");
  memvars().declarePrivate("TEXT");
  memvars().declarePrivate("M");
  for (;;) {
    // Ctrl-C on any screen: the screens in between have let go of their
    // files on the way out, and the program leaves as R leaves it.
    try {
      runMenuPass();
    } catch (const ProgramInterrupt&) {
      leaveProgram(ProgramInterrupt::kExitStatus);
    }
  }
}

}  // namespace

// Everything before the last backslash. The scan starts at the end of the
// path rather than five characters before it (the length of the shortest
// DOS name, "X.EXE"), so that a program, or a link to it, whose name is
// shorter than that is still found in its own directory.
std::string programDirectory(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0) {
    const bool backslash = path[start - 1] == '\\';
    --start;
    if (backslash) break;
  }
  return start == 0 ? std::string("\\") : std::string(path.substr(0, start));
}

const std::optional<StartupOpenFailure>& startupOpenFailure() { return openFailure(); }

void PRODNAME() {
  ProcedureFrame frame("PRODNAME");
  workspace().use("TOBRIX", "KORVEN");
  // The catalogue's text is shown, typed and upper-cased in its own code page.
  useCodePageFor(workspace().current().table().languageDriver());
  memvars().assign("TITLE", str(kTitle));
}

void KORVENTA(std::optional<std::string> word) {
  ProcedureFrame frame("KORVENTA");
  openFailure().reset();
  Value& colour = memvars().declarePrivate("COLOR");
  if (word) colour = str(*word);

  for (const char* name : {"NORM", "HI", "REVERSE", "TITLE", "CNOTICE", "DEFZIP", "DEFZIPDRIV",
                           "DEFWORK", "DEFZIPDIR"}) {
    memvars().declarePublic(name);
  }
  memvars().assign("CNOTICE", str(kNotice));

  try {
    workspace().select(1);
    PRODNAME();
    workspace().select(2);
    workspace().use("DBTYPES");
    workspace().select(1);
  } catch (const ProgramEnd& end) {
    // Said once the terminal is given back: the prompt on row 0 is gone by then.
    if (end.declined && end.declined->kind() == ErrorKind::OpenError) {
      openFailure() = StartupOpenFailure{
          end.declined->name(), dos::currentHostDirectory().value_or("?"), end.declined->osError()};
    }
    throw;
  }

  memvars().assign("STARTDRIVE", str(dos::currentDriveName()));
  memvars().assign("STARTDIR", str("\\" + dos::currentDirectory()));
  workOutProgramDirectory();
  // Ours alone from here on: no other program touches its index files,
  // memory file or work folder while this one runs.
  dos::holdProgramHome();

  if (colour.isCharacter()) {
    colour = str(upperAscii(colour.text()));
  } else {
    colour = str(" ");
  }
  setScoreboard(false);
  setExact(false);
  chooseColourScheme();
  removeLeftTemporaries();
  mergeSupplement();
  setColourOf("NORM");

  if (!dos::fileExists("name.ntx")) CINDEX();
  workspace().current().setIndex("NAME");
  workspace().current().goTop();
  if (dos::fileExists("default.mem")) restoreSavedLocations();

  mainMenu();
}

}  // namespace tobrix
