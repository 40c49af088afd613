/*
 * Hands command lines to the host's command processor and, once a line has run, turns a signal
 * that arrived meanwhile into the end of the program. Quoting and display names are plain calls to
 * the host helpers.
 */
#include "dos/commands.h"

#include "host/command_processor.h"
#include "host/process.h"
#include "runtime/lang/error.h"

namespace tobrix::dos {

std::string quoteCommandArgument(std::string_view text) { return host::quoteArgument(text); }

std::string displayName(std::string_view name) { return host::visibleName(name); }

void endIfSignalled() {
  // 128 plus the signal is the shell's convention: signal 2 ends with status 130.
  if (const int signal = host::pendingEndingSignal()) throw ProgramEnd{128 + signal};
}

int runCommand(std::string_view line) {
  const int result = host::runCommandLine(line);
  endIfSignalled();
  return result;
}

int runCommandGathering(std::string_view line, std::string& words, std::size_t keep) {
  const int result = host::runCommandLineCapturing(line, words, keep);
  endIfSignalled();
  return result;
}

bool hasCommandProcessor() { return host::commandProcessorAvailable(); }

bool commandsRunInProgram() { return host::commandProcessorIsBuiltIn(); }

}  // namespace tobrix::dos
