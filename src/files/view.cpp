#include "files/view.h"

#include <string>
#include <vector>

#include "app/frame.h"
#include "dos/dos_functions.h"
#include "dos/file_services.h"
#include "dos/host/command_processor.h"
#include "files/dispfile.h"
#include "files/fcopy.h"
#include "files/swap/durorucl.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/achoice.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

constexpr const char* kWorkDirectory = "$.TMP";
constexpr int kNameColumns = 12;

Value str(std::string text) { return Value::character(std::move(text)); }

// CD; false when the directory could not be entered.
bool changeDirectory(const std::string& path) {
  const Value args[] = {str(path)};
  return dos::CD(args).number() == 0;
}

// The title on the frame's top edge, centred over column 39.
void drawTitledFrame() {
  setColourOf("NORM");
  screen().clear();
  drawFullScreenFrame();
  setColourOf("HI");
  const std::string title = textOf("TITLE") + textOf("CNOTICE");
  screen().writeAt(0, 39 - static_cast<int>(title.size() / 2), " " + title + " ");
  setColourOf("NORM");
}

// One line of the list: name (cut or padded to 12), size, date.
std::string listLine(const Value& name, const Value& size, const Value& date) {
  std::string line = name.isCharacter() ? name.text() : std::string();
  line.resize(kNameColumns, ' ');
  line += " " + formatNumber(size.isNumeric() ? size.number() : 0, 8, 0);
  line += " " + dtoc(date.isDate() ? date.julian() : 0);
  return line;
}

// The unpacked files into FILECOUNT and the arrays; the list lines back.
std::vector<std::string> listWorkDirectory() {
  Memvars& vars = memvars();
  const int count = dos::adir("*.*");
  vars.assign("FILECOUNT", Value::numeric(count));
  Value& names = vars.declarePrivate("FILENAME", Value::array(count));
  Value& sizes = vars.declarePrivate("FILESZ", Value::array(count));
  Value& dates = vars.declarePrivate("FILEDATE", Value::array(count));
  Value& info = vars.declarePrivate("FILEINFO", Value::array(count));
  dos::adir("*.*", &names.elements(), &sizes.elements(), &dates.elements());
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(listLine(names.elements()[i], sizes.elements()[i], dates.elements()[i]));
    info.elements()[i] = str(lines.back());
  }
  return lines;
}

void drawListScreen() {
  drawTitledFrame();
  setColourOf("REVERSE");
  screen().writeAt(2, 2, "Filename    File Size     Date");
  setColourOf("HI");
  screen().writeAt(3, 2, std::string(31, '='));
  screen().writeAt(2, 40, "Highlight file with cursor control");
  screen().writeAt(3, 40, "keys. Then press <Enter> to view");
  screen().writeAt(4, 40, "file or <P> to print file to LPT1.");
  setColourOf("NORM");
}

// The file an item of the list stands for. The list line holds the name
// cut to 12 characters; the name itself opens the file.
std::string chosenFile(int n) {
  const Value* names = memvars().find("FILENAME");
  if (!names || !names->isArray() || n < 1 || n > static_cast<int>(names->elements().size()))
    return {};
  const Value& name = names->elements()[n - 1];
  return name.isCharacter() ? name.text() : std::string();
}

void showFile(const std::string& name) {
  const ScreenImage saved = screen().save();
  setColourOf("REVERSE");
  screen().clearToEndOfRow(24, 0);
  screen().writeAt(24, 12, "Press <Esc> to quit reading, <PgUp><PgDn> to move.");
  setColourOf("NORM");
  const Value args[] = {
      str(name),          Value::numeric(0),     Value::numeric(0),  Value::numeric(23),
      Value::numeric(79), Value::numeric(1),     Value::numeric(23), Value::numeric(31),
      str("\x1b"),        Value::logical(false), Value::numeric(5),  Value::numeric(90)};
  DISPFILE(args);
  screen().clearToEndOfRow(24, 0);
  screen().restore(saved);
}

}  // namespace

int READFILE(int mode, int n, int) {
  ProcedureFrame frame("READFILE");
  if (mode < achoice::kException) return achoice::kContinue;
  const int key = LASTKEY();
  memvars().assign("KEY", Value::numeric(key));
  if (key == key::kEnter) {
    const std::string file = memvars().assign("DFILE", str(chosenFile(n))).text();
    showFile(file);
  } else if (key == 'P' || key == 'p') {
    const std::string file = memvars().assign("DFILE", str(chosenFile(n))).text();
    dos::copyFile(file, "PRN");
  } else if (key == key::kEsc) {
    KEYBOARD("\x1b");
    return achoice::kAbort;
  }
  return achoice::kContinue;
}

void VIEW(Value& zipfile) {
  ProcedureFrame frame("VIEW");
  Memvars& vars = memvars();
  vars.declareReference("ZIPFILE", zipfile);
  const std::string name = zipfile.isCharacter() ? zipfile.text() : std::string();

  screen().clear();
  prepareLocation("DEFZIP");
  keyboard().flush();
  readLocation("Where is " + name + " located?", "DEFZIP");
  if (LASTKEY() == key::kEsc) {
    screen().clear();
    return;
  }
  normaliseLocation("DEFZIP");
  zipfile = str(locationText("DEFZIP") + "\\" + name);
  const std::string archive = zipfile.text();

  drawTitledFrame();
  screen().writeAt(5, 5, "Wait while file collection is UNZIPed.");
  if (!ISDIR(kWorkDirectory)) {
    const Value args[] = {str(kWorkDirectory)};
    dos::MD(args);
  }
  // Unpacking with -o anywhere but the work directory could overwrite the
  // catalogue's own files, so without it nothing is unpacked.
  if (!changeDirectory(kWorkDirectory)) {
    screen().writeAt(6, 5, "Sorry, the work directory $.TMP cannot be used. Press any key.");
    keyboard().waitKey();
    screen().clear();
    return;
  }
  const std::string exedir = textOf("EXEDIR");
  if (!isOneFileName(name) || !dos::fileExists(archive)) {
    // The whole message stays inside the frame: columns 5 to 78.
    const std::string before = "Sorry, ", after = " could not be found. Press any key.";
    const std::string shown =
        shortPath(dos::visibleName(archive), 74 - before.size() - after.size());
    screen().writeAt(6, 5, before + shown + after);
    keyboard().waitKey();
    screen().clear();
    changeDirectory(exedir);
    return;
  }
  // One backslash between the directory and the program, also at the root;
  // the archive's path is one argument whatever it holds.
  const std::string unzip = exedir + (exedir.ends_with('\\') ? "" : "\\") + "unzip";
  runSwapped(dos::quoteArgument(unzip) + " " + dos::quoteArgument(archive) + " -o >nul");

  screen().clear();
  const std::vector<std::string> lines = listWorkDirectory();
  drawListScreen();
  const auto leaveWorkDirectory = [&] {
    changeDirectory(exedir);
    const Value emptyWork[] = {str(""), str("echo y|del $.tmp\\*.* >nul")};
    DURORUCL(emptyWork);
  };
  // Emptied on every way out, the end of the program at a printer error too.
  try {
    vars.assign("NUM", Value::numeric(ACHOICE(4, 2, 23, 31, lines, {}, READFILE)));
  } catch (...) {
    leaveWorkDirectory();
    throw;
  }
  leaveWorkDirectory();
  setColourOf("NORM");
  screen().clear();
}

}  // namespace tobrix
