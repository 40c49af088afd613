#pragma once

namespace tobrix {

// What the terminal description named by TERM allows, for the terminal
// the screen is drawn on (file descriptor `output`).
enum class TerminalKind {
  Unknown,             // TERM unset or not in the terminfo database
  NoCursorAddressing,  // known, but cannot place the cursor (TERM=dumb)
  Usable,
};

// Reads the description without taking the terminal over: nothing is
// written to it.
TerminalKind describeTerminal(int output);

}  // namespace tobrix
