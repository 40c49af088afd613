#include "files/swap/durorucl.h"

#include <optional>

#include "dos/commands.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

namespace {

std::string_view trimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The terminal is the command's while it runs, whatever way we leave.
class TerminalLoan {
 public:
  TerminalLoan() { releaseTerminal(); }
  ~TerminalLoan() { reclaimTerminal(); }
  TerminalLoan(const TerminalLoan&) = delete;
  TerminalLoan& operator=(const TerminalLoan&) = delete;
};

}  // namespace

std::string commandTail(std::string_view line) {
  line = trimBlanks(line);
  std::string tail;
  if (!line.empty() && (line[0] == '\r' || line[0] == '\n')) return tail;
  for (char c : line) {
    if (c == '\r') break;
    if (c == '\n') continue;
    tail += c;
  }
  return tail;
}

namespace {

std::string_view commandLineOf(std::span<const Value> args) {
  if (args.size() > 1 && args[1].isCharacter()) return args[1].text();
  if (args.size() > 2 && args[2].isCharacter()) return args[2].text();
  return {};
}

}  // namespace

Value DURORUCL(std::span<const Value> args) {
  std::string tail = commandTail(commandLineOf(args));
  // A missing command processor is found before the terminal is given up.
  if (!dos::hasCommandProcessor()) return Value::numeric(6);
  TerminalLoan loan;
  return Value::numeric(dos::runCommand(tail));
}

int DURORUCL(std::string_view commandLine, std::string& words) {
  words.clear();
  std::string tail = commandTail(commandLine);
  if (!dos::hasCommandProcessor()) return 6;
  std::optional<TerminalLoan> loan;
  if (!dos::commandsRunInProgram()) loan.emplace();
  return dos::runCommandGathering(tail, words);
}

Value DURORUCL(std::span<const Value> args, std::string& words) {
  return Value::numeric(DURORUCL(commandLineOf(args), words));
}

std::vector<std::string> runGathering(std::string_view line, std::size_t most) {
  std::vector<std::string> lines;
  const std::string tail = commandTail(line);
  if (!dos::hasCommandProcessor()) return lines;
  std::string text;
  {
    // Our own processor runs the line with no input and its words
    // gathered, so the screen stays as it is (with whatever it says
    // meanwhile); a COMSPEC program gets the terminal while it runs.
    std::optional<TerminalLoan> loan;
    if (!dos::commandsRunInProgram()) loan.emplace();
    // Enough for `most` lines of any sensible length; a flood is cut.
    dos::runCommandGathering(tail, text, most * 512);
  }
  std::size_t at = 0;
  while (at < text.size() && lines.size() < most) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string one = text.substr(at, end - at);
    if (!one.empty() && one.back() == '\r') one.pop_back();
    lines.push_back(std::move(one));
    at = end + 1;
  }
  return lines;
}

}  // namespace tobrix
