#include "dos/commands.h"

#include "host/command_processor.h"
#include "host/process.h"
#include "runtime/lang/error.h"

namespace tobrix::dos {

std::string quoteCommandArgument(std::string_view text) { return quoteArgument(text); }

std::string displayName(std::string_view name) { return visibleName(name); }

void endIfSignalled() {
  if (const int signal = pendingEndingSignal()) throw ProgramEnd{128 + signal};
}

int runCommand(std::string_view line) {
  const int result = runCommandLine(line);
  endIfSignalled();
  return result;
}

int runCommandGathering(std::string_view line, std::string& words, std::size_t keep) {
  const int result = runCommandLineCapturing(line, words, keep);
  endIfSignalled();
  return result;
}

bool hasCommandProcessor() { return commandProcessorAvailable(); }

bool commandsRunInProgram() { return commandProcessorIsBuiltIn(); }

}  // namespace tobrix::dos
