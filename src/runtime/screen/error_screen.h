#pragma once

#include <functional>
#include <memory>

#include "runtime/lang/error.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

// Installs the row-0 forms of the error prompts: the message, then
// "Retry? (Y/N)" at column 65 (only Y, y, N and n are taken; Y clears row
// 0), or for a full disk a prompt at column 61 where Y goes on and any other
// key ends the program.
void installScreenErrorPrompts();

// Shows an error that ends the program on row 0 and waits for a key.
void showFatalError(const RuntimeError& error);

// Opens the terminal a program runs on. It is called inside runProgram, so
// that a terminal that cannot be used ends the program as any other failure.
using TerminalOpener = std::function<std::unique_ptr<Terminal>()>;

// The top level of the program: installs the terminal that `openTerminal`
// gives and the screen's error prompts, runs `body`, and always gives the
// terminal back as it was found. Returns the exit status: 0 when the body
// returns, the status of a ProgramEnd, 130 after a ProgramInterrupt
// (Ctrl-C) that nothing took, and not 0 after a runtime error
// (shown on row 0, then a key is awaited) or any other failure (written to
// the standard error once the terminal is restored, as is the full disk a
// ProgramEnd was declined at).
int runProgram(const std::function<void()>& body, const TerminalOpener& openTerminal);
// The same on a terminal opened already (a test's headless one).
int runProgram(const std::function<void()>& body, std::unique_ptr<Terminal> terminal);

}  // namespace tobrix
