#pragma once

#include <cstdio>

namespace tobrix {

// Where the screen is drawn and the keys are read. The keys come from the
// standard input, which must be a terminal. The screen goes to the standard
// output when that is a terminal; when it is not (tobrix | tee log,
// tobrix > log), to the terminal the keys come from, opened for writing,
// so that the screen has that terminal's size and its keys' answers.
struct TerminalStreams {
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
};

// Throws std::runtime_error saying why there is no terminal to use. The
// output opened here stays open for the rest of the run.
TerminalStreams openTerminalStreams();

}  // namespace tobrix
