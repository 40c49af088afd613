// A small program for the terminal tests: draws a framed screen in a few
// colours and reports every key it reads, so a test driving a real terminal
// can check what the user would see and what the program would get.
//
//   screen_demo keys LOGFILE   log "code scan" per key until Q
//   screen_demo error          end with a runtime error shown on row 0
//   screen_demo crash          crash with SIGSEGV once the screen is up

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "runtime/lang/error.h"
#include "runtime/screen/error_screen.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/terminals/ncurses_terminal.h"

namespace {

using namespace tobrix;

void drawFrame() {
  Screen& s = screen();
  s.setColour("w/b");
  s.clear();
  s.box(0, 0, 24, 79, kDoubleFrame);
  s.box(0, 0, 3, 79, "\xC9\xCD\xBB\xBA\xB9\xCD\xCC\xBA");
  s.setColour("+gr/b");
  s.writeAt(1, 30, "Screen demo");
  s.setColour("n/w");
  s.writeAt(2, 30, "reverse bar");
  s.setColour("w/b");
  s.box(5, 5, 8, 20, kSingleFrame);
  s.writeAt(6, 6, "\xC8\xC9\xBB\xBC\xB3\xC4\xDB\xB1");
}

int keys(const char* logName) {
  std::FILE* log = std::fopen(logName, "w");
  if (!log) return 3;
  std::string ready = std::string(logName) + ".pid";
  drawFrame();
  if (std::FILE* pid = std::fopen(ready.c_str(), "w")) {
    std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
    std::fclose(pid);
  }
  for (;;) {
    KeyEvent event = keyboard().waitKeyEvent();
    std::fprintf(log, "%d %d\n", event.code, event.scan);
    std::fflush(log);
    screen().writeAt(10, 6, "last key: " + std::to_string(event.code) + "      ");
    if (event.code == 'Q') break;
  }
  std::fclose(log);
  return 0;
}

std::unique_ptr<tobrix::Terminal> openNcurses() {
  return std::make_unique<tobrix::NcursesTerminal>();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "keys" && argc > 2) {
    int status = 0;
    int ended = tobrix::runProgram([&] { status = keys(argv[2]); }, openNcurses);
    return ended != 0 ? ended : status;
  }
  if (mode == "error") {
    return tobrix::runProgram(
        [] {
          drawFrame();
          throw tobrix::RuntimeError(tobrix::ErrorKind::ZeroDivide);
        },
        openNcurses);
  }
  if (mode == "crash") {
    return tobrix::runProgram(
        [] {
          drawFrame();
          keyboard().waitKey();
          std::raise(SIGSEGV);
        },
        openNcurses);
  }
  std::fprintf(stderr, "usage: screen_demo keys LOGFILE | error | crash\n");
  return 2;
}
