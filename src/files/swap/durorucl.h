#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"

namespace tobrix {

// DURORUCL([places,] [kilobytes,] command): runs one command line through
// the command processor and waits for it. Arguments by type: a string first
// is the list of places for a memory file, a number first or second the
// kilobytes to free, then the command line (a string second, else third).
//
// On this system a child process gets memory of its own, so nothing of the
// program is swapped out: there is no memory file, no extended or expanded
// memory, no memory chain or interrupt vectors to save and put back. The
// place list and the kilobytes are taken and have no effect. What remains
// is handing the terminal to the command in its normal mode and taking it
// back afterwards.
//
// The command line loses its leading and trailing blanks and tabs; line
// feeds are dropped and a carriage return ends it. It is passed whole: DOS
// cut it to the 123 characters its command tail held after "/c ", but here
// a command starts from an argument vector, and a cut line (an unzip line
// under a long program directory) would run the wrong command. An empty
// line, or one that begins with a line break, starts an interactive shell
// that returns when the user leaves it.
//
// Result: 0 when the command processor ran (the command's own exit status
// is not reported), else the start-up error: 6 when COMSPEC names no
// existing program, or the load error (2, 5, 11, 19, ...).
Value DURORUCL(std::span<const Value> args);

// DURORUCL for a command whose words the program shows on its own screen:
// the command reads nothing, and what it writes is gathered into `words`
// instead of going to the terminal, so none of it turns up in the user's
// shell after the program ends. Our own command processor runs inside the
// program and keeps the screen where it is; a COMSPEC program still gets
// the terminal while it runs.
Value DURORUCL(std::span<const Value> args, std::string& words);
// The same as the procedures call it: the command line alone, since the
// place list and the kilobytes change nothing here.
int DURORUCL(std::string_view commandLine, std::string& words);

// Runs a command line as DURORUCL does, but with no input and with what the
// command writes to its standard output and error gathered instead of
// shown: those lines come back, at most `most` of them. Empty when the
// command processor could not run.
std::vector<std::string> runGathering(std::string_view line, std::size_t most);

// The command line as DURORUCL hands it on, cleaned as above.
std::string commandTail(std::string_view line);

}  // namespace tobrix
