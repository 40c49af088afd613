#pragma once

#include <deque>
#include <optional>
#include <string_view>

#include "runtime/screen/keys.h"

namespace tobrix {

// The type-ahead buffer and the key functions of the language: INKEY,
// LASTKEY, KEYBOARD and the type-ahead flush.
// Ctrl-L at any key wait draws the whole terminal again and is no key to
// the program; mouse events reach only the screens that wait for them
// (waitInput), every other wait passes them by.
class Keyboard {
 public:
  // Lines a step of the mouse wheel moves: as three Up or Down keys.
  static constexpr int kWheelLines = 3;

  // INKEY(0): waits for a key and returns its code. Presents the screen
  // first, so the user sees everything drawn before the wait.
  int waitKey();
  // The same for code that reads extended keys the DOS way (scan codes).
  KeyEvent waitKeyEvent();
  // A key or a click, for the lists and readers that scroll with the wheel
  // and move their bar to a click: a step of the wheel comes as three Up or
  // Down keys, a click as a mouse event, which leaves LASTKEY alone.
  KeyEvent waitInput();
  // INKEY(seconds) for seconds > 0; INKEY() polls. 0 when no key came.
  int inkey(double seconds);
  int inkey();

  int lastKey() const { return lastKey_; }

  // KEYBOARD: empties the type-ahead buffer, then queues each character.
  void keyboard(std::string_view chars);
  // Queues one key code behind those already waiting.
  void push(int code);
  // CLEAR TYPEAHEAD: drops queued keys and keys typed but not read.
  void flush();
  bool hasTypeAhead() const { return queue_.empty() == false; }

 private:
  KeyEvent take(KeyEvent event);
  // The next event from the terminal, Ctrl-L done with; empty when none
  // came within the timeout.
  std::optional<KeyEvent> fromTerminal(int timeoutMs);

  std::deque<KeyEvent> queue_;  // keys placed by the program, read first
  int wheelSteps_ = 0;          // Up or Down keys of a wheel step still to come
  int wheelScan_ = 0;           // which of the two (scan code)
  int lastKey_ = 0;
};

Keyboard& keyboard();

// The language's names for the same.
inline int INKEY(double seconds = -1) {
  return seconds < 0 ? keyboard().inkey() : keyboard().inkey(seconds);
}
inline int LASTKEY() { return keyboard().lastKey(); }
inline void KEYBOARD(std::string_view chars) { keyboard().keyboard(chars); }

}  // namespace tobrix
