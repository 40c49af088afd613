#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tobrix::dos {

// Running command lines, as the procedures do it: through COMSPEC when it is
// set, else through our own command processor (see host/command_processor.h
// for the commands it knows and how it splits a line into words).

// One argument quoted for a command line, so that a name with blanks or any
// of " < > | & reaches the command as one argument and can never redirect,
// pipe or run anything else. Plain names are left as they are.
std::string quoteCommandArgument(std::string_view text);

// A name as the command processor writes it in its messages and as the
// screen may show it: control characters as ^ and a letter (ESC as ^[, DEL
// as ^?), so that a name from a disc can never drive the terminal.
std::string displayName(std::string_view name);

// Runs a command line on the terminal and waits for it; an empty line starts
// an interactive shell. A signal that ends the program while it runs ends
// the command, then the program (see endIfSignalled). 0 when the command processor ran (the
// command's own exit status is not reported), else the DOS load error: 6 when COMSPEC names no
// existing program, 2, 5, 11, 19.
int runCommand(std::string_view line);

// The same for a command whose words the program shows on its own screen:
// it reads nothing, and what it writes to its standard output and error is
// gathered into `words` (the last `keep` bytes of it).
int runCommandGathering(std::string_view line, std::string& words, std::size_t keep = 64 * 1024);

// After a command, or a print job: ends the program (ProgramEnd, with 128
// and the signal as its status) when a signal asked it to end meanwhile;
// the command is gone by then, and what it left.
void endIfSignalled();

// False when COMSPEC is set and names no existing program (error 6).
bool hasCommandProcessor();

// True when no COMSPEC is set: our own processor runs the lines inside this
// program, so a gathered command leaves the terminal alone.
bool commandsRunInProgram();

}  // namespace tobrix::dos
