#include "files/fcopy.h"

#include <string>
#include <string_view>
#include <vector>

#include "dos/commands.h"
#include "dos/file_services.h"
#include "files/archive_name.h"
#include "files/location_prompt.h"
#include "files/short_path.h"
#include "files/swap/durorucl.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"
#include "text/ascii.h"

namespace tobrix {

namespace {

Value str(std::string text) { return Value::character(std::move(text)); }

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

void showCopyOutcome(const std::string& source, const std::string& target, std::string_view words) {
  Screen& s = screen();
  s.clear();
  const std::size_t pathColumns = kOutcomeColumns - 6;
  s.writeAt(kOutcomeRow, 1, "From: " + shortPath(dos::displayName(source), pathColumns));
  s.writeAt(kOutcomeRow + 1, 1, "To:   " + shortPath(dos::displayName(target), pathColumns));
  std::vector<std::string> lines = linesOf(words);
  const std::size_t first = lines.size() > kWordsRows ? lines.size() - kWordsRows : 0;
  for (std::size_t i = first; i < lines.size(); ++i)
    s.writeAt(kWordsRow + static_cast<int>(i - first), 1,
              shortPath(dos::displayName(lines[i]), kOutcomeColumns));
  s.writeAt(kWordsRow + kWordsRows + 1, 1, "Press any key to continue.");
  keyboard().flush();
  keyboard().waitKey();
}

}  // namespace

void FCOPY() {
  ProcedureFrame frame("FCOPY");
  Memvars& vars = memvars();
  const Value catname = table::Workspace::instance().current().field("CATNAME");
  const std::string_view stored = catname.isCharacter() ? std::string_view(catname.text()) : "";
  const std::string zipfile =
      vars.assign("ZIPFILE", str(std::string(trimRight(stored)) + ".ZIP")).text();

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
  // The copy keeps the name the archive has on the disc, which the
  // catalogue may spell in another case (memwatch for MEMWATCH.ZIP).
  const std::string copyName =
      isOneFileName(zipfile) ? dos::ownFileName(source).value_or(zipfile) : zipfile;
  const std::string target =
      vars.assign("ZIPFILED", str(locationText("DEFWORK") + "\\" + copyName)).text();

  std::string words;
  if (isOneFileName(zipfile)) {
    // Each path is one argument, whatever the catalogue or the user put in
    // it. The copy's words are ours to show: written to the terminal they
    // would land on the shell's screen, seen only after the program ends.
    DURORUCL("copy " + dos::quoteCommandArgument(source) + " " + dos::quoteCommandArgument(target),
             words);
  } else {
    words = "File not found - " + dos::displayName(source) + "\n";
  }
  showCopyOutcome(source, target, words);
  screen().clear();
}

}  // namespace tobrix
