#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrix::host {

// Quotes one argument for a command line run by the command processor, so
// that a name with blanks or any of " < > | & reaches the command as one
// argument and can never redirect, pipe or run anything else. Plain names
// are left as they are, which keeps short lines short.
std::string quoteArgument(std::string_view text);

// A name as our command processor writes it in its messages: control
// characters shown as ^ and a letter (ESC as ^[, DEL as ^?), as Info-ZIP
// shows them, so a name from a disc can never drive the terminal.
std::string visibleName(std::string_view name);

// The descriptors a command line reads from and writes to.
struct CommandIo {
  int in = 0;
  int out = 1;
  int err = 2;
};

// Our own command processor, standing in for COMMAND.COM: copy, del (erase),
// echo, cd (chdir), md (mkdir), rem, a drive change ("D:"), the redirections
// >NAME >>NAME <NAME (NUL and PRN included) and pipes. Any other command
// names a program by DOS or host path or is found on PATH (a path naming
// "unzip" may run the adapter installed with tobrix instead, see
// helper_programs.h); it gets its arguments as a vector (DOS names among
// them translated to host paths) and is never run through a shell.
//
// Words are separated by blanks and tabs; a double-quoted stretch belongs to
// its word with blanks and every special character, and "" inside quotes is
// a literal quote. Pipes run their stages one after another through a
// temporary file, as DOS does.
class CommandProcessor {
 public:
  // Runs one command line. Messages go to the line's standard output, as
  // COMMAND.COM writes them.
  void run(std::string_view line, CommandIo io = {});
};

// Runs a command line the way the system runs commands: when COMSPEC is set,
// the program it names runs with "/c" and the line; otherwise our own
// processor runs it. An empty line starts an interactive shell instead (the
// COMSPEC program alone, or the user's $SHELL) and returns when it ends.
// Returns 0 when the processor ran, else the DOS load error: 6 when COMSPEC
// names no existing program, 2 file not found, 5 access denied, 11 invalid
// format, 19 out of memory.
int runCommandLine(std::string_view line, CommandIo io = {});

// The same, for a command whose words the program shows on its own screen:
// it reads nothing (its standard input is empty), and what it writes to its
// standard output and error is gathered into `words` (the last `keep` bytes
// of it) instead of reaching the terminal.
int runCommandLineCapturing(std::string_view line, std::string& words,
                            std::size_t keep = 64 * 1024);

// False when COMSPEC is set and names no existing program (error 6).
bool commandProcessorAvailable();

// True when no COMSPEC is set: our own processor runs the lines, inside this
// program.
bool commandProcessorIsBuiltIn();

// The DOS load-and-run error for an errno value from starting a program.
int loadErrorCode(int error);

}  // namespace tobrix::host
