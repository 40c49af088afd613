// Response times of the finding and browsing screens, measured on the
// headless terminal from the key that starts an action to the moment the
// program waits for the next key with the new screen drawn.
//   find-bench mark DIR RECNO TEXT   writes TEXT over NAME of one record
//   find-bench freetext DIR TEXT     choice 8: Enter to the first match drawn
//   find-bench nextmatch DIR TEXT    choice 8: from the first match to the next
//   find-bench firstback DIR TEXT    choice 8: previous at the first match
//   find-bench browse DIR ROUNDS     choice 7 keys, and next/previous on the
//                                    detail screen, at their slowest
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "find/find_choices.h"
#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keys.h"
#include "runtime/table/area/workspace.h"
#include "runtime/terminals/headless_terminal.h"
#include "support/screen_variables.h"

namespace {

using namespace tobrix;
using Clock = std::chrono::steady_clock;

// Notes when each key is handed over and when the program next waits.
class TimingTerminal : public HeadlessTerminal {
 public:
  std::vector<Clock::time_point> waits;
  std::vector<Clock::time_point> handed;
  std::optional<KeyEvent> readKey(int timeoutMs) override {
    waits.push_back(Clock::now());
    auto key = HeadlessTerminal::readKey(timeoutMs);
    handed.push_back(Clock::now());
    return key;
  }
  // Seconds from handing over key `i` (from 0) to the next wait.
  double answer(std::size_t i) const {
    return std::chrono::duration<double>(waits.at(i + 1) - handed.at(i)).count();
  }
};

// The program's state when its menu is shown, in DIR.
TimingTerminal& startIn(const std::string& dir) {
  std::filesystem::current_path(dir);
  host::DosFileSystem::instance().reload();
  auto owned = std::make_unique<TimingTerminal>();
  TimingTerminal& term = *owned;
  setTerminal(std::move(owned));
  testing::declareScreenVariables(", Benchmark");
  for (const char* name : {"CHOICE", "FINDNAME", "ITEM", "TEXT", "M"})
    memvars().declarePrivate(name);
  setScoreboard(false);
  table::Workspace& ws = table::Workspace::instance();
  ws.select(2);
  ws.use("DBTYPES");
  ws.select(1);
  ws.use("TOBRIX", "KORVEN");
  return term;
}

// Writes `text` over the NAME field (the first) of record `recno`.
int mark(const std::string& dir, long recno, const std::string& text) {
  std::fstream f(dir + "/TOBRIX.DBF", std::ios::in | std::ios::out | std::ios::binary);
  unsigned char header[12];
  if (!f.read(reinterpret_cast<char*>(header), sizeof header)) return 1;
  const long headerLength = header[8] | header[9] << 8;
  const long recordLength = header[10] | header[11] << 8;
  f.seekp(headerLength + (recno - 1) * recordLength + 1);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  return f ? 0 : 1;
}

int freeText(const std::string& dir, const std::string& text) {
  TimingTerminal& term = startIn(dir);
  term.queueText(text);
  term.queueKeys({key::kEnter, key::kEsc});
  freeTextSearch();
  std::printf("seconds=%.4f\n", term.answer(text.size()));
  return 0;
}

// From the first match of choice 8, one key: the time it takes to answer.
int afterFirstMatch(const std::string& dir, const std::string& text, int code) {
  TimingTerminal& term = startIn(dir);
  term.queueText(text);
  term.queueKeys({key::kEnter, code, key::kEsc});
  freeTextSearch();
  std::printf("seconds=%.4f\n", term.answer(text.size() + 1));
  return 0;
}

int browse(const std::string& dir, int rounds) {
  TimingTerminal& term = startIn(dir);
  // Each round: Down, PgDn, Ctrl-PgDn, Ctrl-PgUp in the list; then Enter
  // (detail), n and p there, and Esc back to the list.
  const int perRound[] = {key::kDown, key::kPgDn, key::kCtrlPgDn, key::kCtrlPgUp, key::kEnter,
                          'n',        'p',        key::kEsc};
  const char* names[] = {"down", "pgdn", "ctrl_pgdn", "ctrl_pgup", "enter", "next", "previous"};
  for (int r = 0; r < rounds; ++r)
    for (int k : perRound) term.queueKeys({k});
  term.queueKeys({key::kEsc});
  browseByType();
  double worst[7] = {};
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 7; ++k) {
      worst[k] = std::max(worst[k], term.answer(static_cast<std::size_t>(r * 8 + k)));
    }
  }
  for (int k = 0; k < 7; ++k) std::printf("%s_ms=%.3f\n", names[k], worst[k] * 1000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 2;
  try {
    ProcedureFrame frame("KORVENTA");
    if (args.size() == 4 && args[0] == "mark")
      status = mark(args[1], std::atol(args[2].c_str()), args[3]);
    if (args.size() == 3 && args[0] == "freetext") status = freeText(args[1], args[2]);
    if (args.size() == 3 && args[0] == "nextmatch") status = afterFirstMatch(args[1], args[2], 'n');
    if (args.size() == 3 && args[0] == "firstback") status = afterFirstMatch(args[1], args[2], 'p');
    if (args.size() == 3 && args[0] == "browse")
      status = browse(args[1], std::atoi(args[2].c_str()));
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "find-bench: %s\n", e.description().c_str());
    return 1;
  }
  if (status == 2)
    std::fprintf(stderr, "usage: find-bench mark|freetext|nextmatch|browse DIR ...\n");
  return status;
}
