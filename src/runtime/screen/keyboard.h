#pragma once

#include <deque>
#include <string_view>

#include "runtime/screen/keys.h"

namespace tobrix {

// The type-ahead buffer and the key functions of the language: INKEY,
// LASTKEY, KEYBOARD and the type-ahead flush.
class Keyboard {
 public:
  // INKEY(0): waits for a key and returns its code. Presents the screen
  // first, so the user sees everything drawn before the wait.
  int waitKey();
  // The same for code that reads extended keys the DOS way (scan codes).
  KeyEvent waitKeyEvent();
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

  std::deque<KeyEvent> queue_;  // keys placed by the program, read first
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
