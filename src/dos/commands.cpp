/*
 * Hands each call straight on to the host layer's command processor and returns its result
 * unchanged, so callers of this namespace need not know the functions underneath.
 */
#include "dos/commands.h"

#include "host/command_processor.h"

namespace tobrix::dos {

std::string quoteCommandArgument(std::string_view text) { return quoteArgument(text); }

std::string displayName(std::string_view name) { return visibleName(name); }

int runCommand(std::string_view line) { return runCommandLine(line); }

int runCommandGathering(std::string_view line, std::string& words, std::size_t keep) {
  return runCommandLineCapturing(line, words, keep);
}

bool hasCommandProcessor() { return commandProcessorAvailable(); }

bool commandsRunInProgram() { return commandProcessorIsBuiltIn(); }

}  // namespace tobrix::dos
