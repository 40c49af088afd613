/*
 * Answers key requests from queued keys first and turns to the terminal when the queue is empty,
 * presenting the screen just before that read. Keys handed out pass through take(), which records
 * the code that lastKey() reports.
 */
#include "runtime/screen/keyboard.h"

#include <algorithm>
#include <cmath>

#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

Keyboard& keyboard() {
  static Keyboard instance;
  return instance;
}

KeyEvent Keyboard::take(KeyEvent event) {
  lastKey_ = event.code;
  return event;
}

KeyEvent Keyboard::waitKeyEvent() {
  if (!queue_.empty()) {
    KeyEvent next = queue_.front();
    queue_.pop_front();
    return take(next);
  }
  terminal().present(screen());
  // A read that brings no event is repeated, so this returns only with a key.
  for (;;) {
    if (auto event = terminal().readKey(-1)) return take(*event);
  }
}

int Keyboard::waitKey() { return waitKeyEvent().code; }

int Keyboard::inkey() { return inkey(-1); }

int Keyboard::inkey(double seconds) {
  if (seconds == 0) return waitKey();
  if (!queue_.empty()) return waitKey();
  terminal().present(screen());
  // 0.5 gives 500 ms; the cap gives 86,400,000, which still fits an int. Negative, infinite and
  // NaN times poll.
  int timeoutMs = seconds < 0 || !std::isfinite(seconds)
                      ? 0
                      : static_cast<int>(std::min(seconds, 86400.0) * 1000);
  // INKEY's value for "no key" is 0; LASTKEY is left alone then.
  if (auto event = terminal().readKey(timeoutMs)) return take(*event).code;
  return 0;
}

void Keyboard::keyboard(std::string_view chars) {
  flush();
  for (char ch : chars) queue_.push_back(charKey(static_cast<unsigned char>(ch)));
}

void Keyboard::push(int code) { queue_.push_back(KeyEvent{code, 0}); }

void Keyboard::flush() {
  queue_.clear();
  terminal().discardPending();
}

}  // namespace tobrix
