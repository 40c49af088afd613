#include "runtime/screen/error_screen.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "runtime/screen/keyboard.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/placement.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_functions.h"

namespace tobrix {

namespace {

constexpr int kRetryCol = 65;
constexpr int kDiskFullCol = 61;

void showMessage(const RuntimeError& error) {
  Screen& s = screen();
  s.clearToEndOfRow(0, 0);
  s.writeAt(0, 0, error.message());
  // On a terminal of 24 rows the message stays in view: when the top row
  // would give way (a screen with text on every row), the bottom one does.
  if (rowGivingWay(s.save()) == 0) s.setRowGivingWay(Screen::kRows - 1);
}

bool askRetry(const RuntimeError& error) {
  showMessage(error);
  // Written after the message, so it covers the part of a long message from this column on.
  screen().writeAt(0, kRetryCol, "Retry? (Y/N)");
  for (;;) {
    int code = keyboard().waitKey();
    if (code == 'Y' || code == 'y') {
      screen().clearToEndOfRow(0, 0);
      return true;
    }
    if (code == 'N' || code == 'n') return false;
  }
}

bool askDiskFullGoOn(const RuntimeError& error) {
  showMessage(error);
  screen().writeAt(0, kDiskFullCol, "Continue? (Y/N)");
  int code = keyboard().waitKey();
  bool goOn = code == 'Y' || code == 'y';
  if (goOn) screen().clearToEndOfRow(0, 0);
  return goOn;
}

}  // namespace

void installScreenErrorPrompts() { setErrorPrompts(ErrorPrompts{askRetry, askDiskFullGoOn}); }

void showFatalError(const RuntimeError& error) {
  showMessage(error);
  // Drops keys typed ahead, which would otherwise dismiss the message at once.
  keyboard().flush();
  keyboard().waitKey();
}

int runProgram(const std::function<void()>& body, const TerminalOpener& openTerminal) {
  int status = 0;
  std::string failure;
  try {
    try {
      setTerminal(openTerminal());
      registerScreenFunctions();
      installScreenErrorPrompts();
      body();
    } catch (const RuntimeError& error) {
      status = 1;
      showFatalError(error);
    }
  } catch (const ProgramEnd& end) {
    status = end.status;
    // The question on row 0 goes with the screen: what the user ended the
    // program on is said once the terminal is back.
    if (end.declined && end.declined->kind() == ErrorKind::DiskFull) {
      failure = "the disk is full";
      if (!end.declined->name().empty())
        failure += ": " + end.declined->name() + " was not written";
      if (end.declined->osError() != 0)
        failure += std::string(" (") + std::strerror(end.declined->osError()) + ")";
    }
  } catch (const ProgramInterrupt&) {
    status = ProgramInterrupt::kExitStatus;
  } catch (const std::exception& error) {
    status = 2;
    failure = error.what();
  } catch (...) {
    status = 2;
    failure = "unknown failure";
  }
  try {
    // A listing an error cut short is not put in place as if finished.
    if (status == 0) {
      lineOutput().closeAlternateFile();
    } else {
      lineOutput().abandonAlternateFile();
    }
  } catch (...) {
    // The program is ending anyway; a file that cannot be closed is lost.
  }
  terminal().shutdown();
  if (!failure.empty()) std::fprintf(stderr, "tobrix: %s\n", failure.c_str());
  return status;
}

int runProgram(const std::function<void()>& body, std::unique_ptr<Terminal> terminal) {
  // Captured by reference, as std::function needs a copyable callable. The pointer is moved out,
  // so this opener serves one call.
  return runProgram(body, [&] { return std::move(terminal); });
}

}  // namespace tobrix
