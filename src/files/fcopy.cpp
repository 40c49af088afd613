#include "files/fcopy.h"

#include <algorithm>
#include <vector>

#include "dos/file_services.h"
#include "dos/host/command_processor.h"
#include "files/swap/durorucl.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/mem_file.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/text_case.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/screen.h"
#include "runtime/table/workspace.h"

namespace tobrix {

namespace {

// Room in a location field: far more than anyone types, while the field
// shows 30 columns of it.
constexpr std::size_t kLocationRoom = 254;

Value str(std::string text) { return Value::character(std::move(text)); }

std::string trimmedRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : trimmedRight(text.substr(start));
}

// STRTRAN(text, "\\", "\"): every pair of backslashes becomes one, left to right.
std::string singleBackslashes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

// The location variables are publics of the main procedure; a caller
// without them gets a private one that was never set.
Value& locationVariable(std::string_view variable) {
  Value* location = memvars().find(variable);
  return location ? *location : memvars().assign(variable, Value::logical(false));
}

}  // namespace

void runSwapped(const std::string& commandLine) {
  const Value args[] = {str(""), Value::numeric(256), str(commandLine)};
  DURORUCL(args);
}

void prepareLocation(std::string_view variable) {
  Value& location = locationVariable(variable);
  if (!location.isCharacter()) location = str("A:");
  std::string text = location.text();
  text.resize(std::max(text.size(), kLocationRoom), ' ');
  location = str(std::move(text));
}

void readLocation(std::string_view prompt, std::string_view variable) {
  screen().writeAt(5, 1, prompt);
  getList().addVariable(5, screen().col() + 1, variable, "@S30");
  getList().read();
}

void normaliseLocation(std::string_view variable) {
  Value& location = locationVariable(variable);
  std::string text = trimmedRight(location.isCharacter() ? location.text() : std::string());
  toUpperAscii(text.data(), text.size());
  for (int i = 0; i < 2 && text.ends_with('\\'); ++i) text.pop_back();
  location = str(std::move(text));
  saveMemory("DEFAULT", "DEF*");
}

std::string locationText(std::string_view variable) {
  const Value* location = memvars().find(variable);
  return location && location->isCharacter() ? location->text() : std::string();
}

void FCOPY() {
  ProcedureFrame frame("FCOPY");
  Memvars& vars = memvars();
  const Value catname = table::Workspace::instance().current().field("CATNAME");
  const std::string zipfile =
      vars.assign("ZIPFILE",
                  str(trimmedRight(catname.isCharacter() ? catname.text() : "") + ".ZIP"))
          .text();

  screen().clear();
  prepareLocation("DEFZIP");
  readLocation("Where is " + zipfile + " located?", "DEFZIP");
  normaliseLocation("DEFZIP");
  const std::string source =
      vars.assign("ZIPFILES", str(locationText("DEFZIP") + "\\" + zipfile)).text();

  screen().clear();
  prepareLocation("DEFWORK");
  readLocation("Where should " + zipfile + " be copied?", "DEFWORK");
  normaliseLocation("DEFWORK");
  const std::string target =
      vars.assign("ZIPFILED", str(locationText("DEFWORK") + "\\" + zipfile)).text();

  // Each path is one argument, whatever the catalogue or the user put in it.
  runSwapped("copy " + dos::quoteArgument(source) + " " + dos::quoteArgument(target));
  screen().clear();
}

bool ISDIR(std::string_view pathname) {
  ProcedureFrame frame("ISDIR");
  Memvars& vars = memvars();
  const std::string file =
      vars.declarePrivate("FILE",
                          str(trimmed(singleBackslashes(std::string(pathname) + "\\deleteme.!!!"))))
          .text();
  const int handle = dos::createFile(file, 0);
  const int error = dos::lastFileError();
  vars.declarePrivate("NEW", Value::numeric(handle));
  vars.declarePrivate("ERROR", Value::numeric(error));
  if (handle != -1) dos::closeFile(handle);
  if (dos::fileExists(file)) dos::deleteFile(file);
  return error == 0;
}

}  // namespace tobrix
