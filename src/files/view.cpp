#include "files/view.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "dos/commands.h"
#include "dos/dos_functions.h"
#include "dos/file_services.h"
#include "dos/work_folder.h"
#include "files/archive_name.h"
#include "files/dispfile.h"
#include "files/location_prompt.h"
#include "files/short_path.h"
#include "files/swap/durorucl.h"
#include "look/frame.h"
#include "look/message_box.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/achoice.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

namespace {

constexpr const char* kWorkDirectory = "$.TMP";
constexpr int kNameColumns = 12;
constexpr int kSizeColumns = 8;
// What the unpacker names as left out is shown beside the list, in the
// columns right of it, up to the frame.
constexpr int kNotesColumn = 40;
constexpr int kNotesWidth = 38;
constexpr int kNotesTop = 6;
constexpr int kNotesBottom = 23;

// The work directory of the view in progress, for the list's key handler.
const dos::WorkFolder* workFolder = nullptr;

Value str(std::string text) { return Value::character(std::move(text)); }

// CD; false when the directory could not be entered.
bool changeDirectory(const std::string& path) { return dos::changeDirectory(path) == 0; }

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

// A size in the 8 columns of the list: in bytes while it fits, else in
// kilobytes, megabytes or gigabytes with the unit's letter.
std::string sizeColumn(double size) {
  std::string text = formatNumber(size, kSizeColumns, 0);
  for (const char* unit : {"K", "M", "G", "T"}) {
    if (text.find('*') == std::string::npos) break;
    size = std::floor(size / 1024);
    text = formatNumber(size, kSizeColumns - 1, 0) + unit;
  }
  return text;
}

// One line of the list: name (cut or padded to 12), size, date.
std::string listLine(const Value& name, const Value& size, const Value& date) {
  std::string line = name.isCharacter() ? name.text() : std::string();
  line.resize(kNameColumns, ' ');
  line += " " + sizeColumn(size.isNumeric() ? size.number() : 0);
  line += " " + dtoc(date.isDate() ? date.julian() : 0);
  return line;
}

std::int32_t julianOf(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  return julianFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The unpacked files into FILECOUNT and the arrays; the list lines back.
// Only the work directory's own plain files are listed; the names of
// anything else in it go to `others`.
std::vector<std::string> listWorkDirectory(const dos::WorkFolder& work,
                                           std::vector<std::string>& others) {
  Memvars& vars = memvars();
  const std::vector<dos::WorkFile> files = work.files(&others);
  const int count = static_cast<int>(files.size());
  vars.assign("FILECOUNT", Value::numeric(count));
  Value& names = vars.declarePrivate("FILENAME", Value::array(count));
  Value& sizes = vars.declarePrivate("FILESZ", Value::array(count));
  Value& dates = vars.declarePrivate("FILEDATE", Value::array(count));
  Value& info = vars.declarePrivate("FILEINFO", Value::array(count));
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    names.elements()[i] = str(files[i].name);
    sizes.elements()[i] = Value::numeric(static_cast<double>(files[i].size));
    dates.elements()[i] = Value::date(julianOf(files[i].modified));
    lines.push_back(listLine(names.elements()[i], sizes.elements()[i], dates.elements()[i]));
    info.elements()[i] = str(lines.back());
  }
  return lines;
}

// The notes beside the list, each wrapped to the width of their column;
// what does not fit ends in a count of the lines left out.
void drawNotes(const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  std::vector<std::string> rows;
  for (std::string note : notes) {
    for (char& c : note)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    // A long note goes on after its reason, on rows of its own.
    const std::size_t reason = note.find(": ");
    if (note.size() > kNotesWidth && reason != std::string::npos && reason < kNotesWidth) {
      rows.push_back(note.substr(0, reason + 1));
      note.erase(0, reason + 2);
    }
    for (std::size_t at = 0; at < note.size(); at += kNotesWidth)
      rows.push_back(note.substr(at, kNotesWidth));
  }
  const std::size_t room = kNotesBottom - kNotesTop;  // one row for the heading
  if (rows.size() > room) {
    const std::size_t more = rows.size() - (room - 1);
    rows.resize(room - 1);
    rows.push_back("... and " + std::to_string(more) + " more lines");
  }
  setColourOf("HI");
  screen().writeAt(kNotesTop, kNotesColumn, "Not in the list:");
  setColourOf("NORM");
  for (std::size_t i = 0; i < rows.size(); ++i)
    screen().writeAt(kNotesTop + 1 + static_cast<int>(i), kNotesColumn, rows[i]);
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
  dos::ReadOnlyFile file;
  if (!workFolder || !workFolder->openFile(name, file)) return;
  const ScreenImage saved = screen().save();
  setColourOf("REVERSE");
  screen().clearToEndOfRow(24, 0);
  writeReadingKeyLine(12, "Press <Esc> to quit reading, <PgUp><PgDn> to move.");
  setColourOf("NORM");
  DISPFILE(file, readingOptions());
  screen().clearToEndOfRow(24, 0);
  screen().restore(saved);
}

}  // namespace

int READFILE(int mode, int n, int) {
  ProcedureFrame frame("READFILE");
  if (mode < achoice::kException) return achoice::kContinue;
  const int key = LASTKEY();
  if (key == key::kEnter) {
    showFile(chosenFile(n));
  } else if (key == 'P' || key == 'p') {
    // A print command that did not take the file says why, and the list
    // goes on.
    const std::string file = chosenFile(n);
    if (workFolder) {
      const std::vector<std::string> trouble = workFolder->print(file);
      if (!trouble.empty()) showMessageBox(trouble);
    }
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
  terminal().present(screen());
  // The work directory must be a real directory here, made if need be:
  // through a link the unpacking would write, and the clean-up delete, in
  // whatever folder the link points to. Whatever a killed unpacking or an
  // earlier view left in it goes first.
  std::optional<dos::WorkFolder> work = dos::WorkFolder::open(kWorkDirectory);
  if (work) work->empty();
  // Unpacking with -o anywhere but the work directory could overwrite the
  // catalogue's own files, so without it nothing is unpacked.
  if (!work || !changeDirectory(kWorkDirectory) || !work->isCurrent()) {
    if (work) changeDirectory(textOf("EXEDIR"));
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
        shortPath(dos::displayName(archive), 74 - before.size() - after.size());
    screen().writeAt(6, 5, before + shown + after);
    keyboard().waitKey();
    screen().clear();
    changeDirectory(exedir);
    return;
  }
  const auto leaveWorkDirectory = [&] {
    changeDirectory(exedir);
    work->empty();
  };
  // Emptied on every way out, the end of the program too (a signal during
  // the unpacking among them).
  try {
    // One backslash between the directory and the program, also at the
    // root; the archive's path is one argument whatever it holds. What the
    // unpacker says is gathered, for what it left out is named beside the
    // list.
    const std::string unzip = exedir + (exedir.ends_with('\\') ? "" : "\\") + "unzip";
    std::vector<std::string> notes = runGathering(
        dos::quoteCommandArgument(unzip) + " -q " + dos::quoteCommandArgument(archive) + " -o",
        200);
    std::vector<std::string> others;
    screen().clear();
    const std::vector<std::string> lines = listWorkDirectory(*work, others);
    for (const std::string& name : others) notes.push_back("not a plain file: " + name);
    drawListScreen();
    if (lines.empty()) {
      // Nothing to list: what the unpacker said is the reason (past the
      // limit, an archive it cannot read), and it stays until a key.
      const std::string before = "Nothing was unpacked from ";
      std::vector<std::string> said = {
          before + shortPath(dos::displayName(archive), 70 - before.size()) + "."};
      said.insert(said.end(), notes.begin(), notes.end());
      showMessageBox(said);
    } else {
      drawNotes(notes);
      struct Lend {
        explicit Lend(const dos::WorkFolder& w) { workFolder = &w; }
        ~Lend() { workFolder = nullptr; }
      } lend(*work);
      ACHOICE(4, 2, 23, 31, lines, {}, READFILE);
    }
  } catch (...) {
    leaveWorkDirectory();
    throw;
  }
  leaveWorkDirectory();
  setColourOf("NORM");
  screen().clear();
}

}  // namespace tobrix
