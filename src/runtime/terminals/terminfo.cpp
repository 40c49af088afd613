/*
 * Looks up the cursor-positioning string in the terminfo entry, then frees the entry.
 */
#include "runtime/terminals/terminfo.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include <cstdio>

namespace tobrix {

TerminalKind describeTerminal(int output) {
  int status = 0;
  // With a status pointer, setupterm returns its error instead of ending the program.
  if (setupterm(nullptr, output, &status) != OK) return TerminalKind::Unknown;
  char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  cur_term = nullptr;
  return addressable ? TerminalKind::Usable : TerminalKind::NoCursorAddressing;
}

}  // namespace tobrix
