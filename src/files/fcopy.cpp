#include "files/fcopy.h"

#include <algorithm>
#include <vector>

#include "dos/file_services.h"
#include "dos/host/command_processor.h"
#include "files/swap/durorucl.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/mem_file.h"
#include "runtime/lang/memvars.h"
#include "text/ascii.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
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

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The outcome screen: where the archive came from and went, then the copy
// command's own words, at most this many lines of them (the last ones,
// which hold the count).
constexpr int kOutcomeRow = 5;
constexpr int kWordsRow = 8;
constexpr int kWordsRows = 14;
constexpr std::size_t kOutcomeColumns = 78;  // columns 1 to 78

std::vector<std::string> linesOf(std::string_view words) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : words) {
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else if (c == '\t') {
      line += ' ';
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
    lines.pop_back();
  return lines;
}

void showCopyOutcome(const std::string& source, const std::string& target,
                     std::string_view words) {
  Screen& s = screen();
  s.clear();
  const std::size_t pathColumns = kOutcomeColumns - 6;
  s.writeAt(kOutcomeRow, 1, "From: " + shortPath(dos::visibleName(source), pathColumns));
  s.writeAt(kOutcomeRow + 1, 1, "To:   " + shortPath(dos::visibleName(target), pathColumns));
  std::vector<std::string> lines = linesOf(words);
  const std::size_t first = lines.size() > kWordsRows ? lines.size() - kWordsRows : 0;
  for (std::size_t i = first; i < lines.size(); ++i)
    s.writeAt(kWordsRow + static_cast<int>(i - first), 1,
              shortPath(dos::visibleName(lines[i]), kOutcomeColumns));
  s.writeAt(kWordsRow + kWordsRows + 1, 1, "Press any key to continue.");
  keyboard().flush();
  keyboard().waitKey();
}

}  // namespace

bool isOneFileName(std::string_view name) {
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || isSeparator(c) || c == ':') return false;
  }
  return true;
}

std::string shortPath(std::string_view path, std::size_t width) {
  if (path.size() <= width) return std::string(path);
  constexpr std::string_view kGap = "...";
  if (width <= kGap.size()) return std::string(path.substr(0, width));
  auto componentEnd = [&](std::size_t from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from;
  };
  // The start kept: the drive (or root) and the first folder, else the drive
  // alone, else nothing; then the longest end that starts at a separator.
  const std::size_t first = componentEnd(0);
  std::vector<std::size_t> heads;
  if (first < path.size() && (first == 0 || path[first - 1] == ':')) {
    const std::size_t second = componentEnd(first + 1);
    if (second < path.size()) heads.push_back(second);
  }
  if (first < path.size()) heads.push_back(first);
  for (std::size_t headEnd : heads) {
    const std::string head = std::string(path.substr(0, headEnd + 1)) + std::string(kGap);
    for (std::size_t at = headEnd + 1; at < path.size(); ++at)
      if (isSeparator(path[at]) && head.size() + path.size() - at <= width)
        return head + std::string(path.substr(at));
  }
  std::size_t last = path.size();
  while (last > 0 && !isSeparator(path[last - 1])) --last;
  if (last > 0 && kGap.size() + path.size() - last + 1 <= width)
    return std::string(kGap) + std::string(path.substr(last - 1));
  // Even the last name is too long: cut it in the middle.
  const std::size_t front = (width - kGap.size()) / 2;
  const std::size_t back = width - kGap.size() - front;
  return std::string(path.substr(0, front)) + std::string(kGap) +
         std::string(path.substr(path.size() - back));
}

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

  std::string words;
  if (isOneFileName(zipfile)) {
    // Each path is one argument, whatever the catalogue or the user put in
    // it. The copy's words are ours to show: written to the terminal they
    // would land on the shell's screen, seen only after the program ends.
    const Value args[] = {str(""), Value::numeric(256),
                          str("copy " + dos::quoteArgument(source) + " " +
                              dos::quoteArgument(target))};
    DURORUCL(args, words);
  } else {
    words = "File not found - " + dos::visibleName(source) + "\n";
  }
  showCopyOutcome(source, target, words);
  screen().clear();
}

bool ISDIR(std::string_view pathname) {
  ProcedureFrame frame("ISDIR");
  Memvars& vars = memvars();
  const std::string file =
      vars.declarePrivate("FILE",
                          str(trimmed(singleBackslashes(std::string(pathname) + "\\deleteme.!!!"))))
          .text();
  // A fresh file that cannot be a link to anything: the work folder may come
  // from the disc, and a probe written through a link would truncate its
  // target.
  const int handle = dos::createFreshFile(file);
  const int error = dos::lastFileError();
  vars.declarePrivate("NEW", Value::numeric(handle));
  vars.declarePrivate("ERROR", Value::numeric(error));
  if (handle != -1) dos::closeFile(handle);
  if (dos::fileExists(file)) dos::deleteFile(file);
  return error == 0;
}

}  // namespace tobrix
