#pragma once

#include <memory>
#include <optional>

#include "runtime/screen/keys.h"

namespace tobrix {

class Screen;

// Where the screen is shown and keys come from. Only a backend knows what
// device it talks to; the runtime presents the whole screen whenever it is
// about to wait for a key.
class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual void present(const Screen& screen) = 0;
  // The next key. A negative timeout waits for ever; otherwise empty when no
  // key came within that many milliseconds.
  virtual std::optional<KeyEvent> readKey(int timeoutMs) = 0;
  // Drops keys the user typed that nobody has read yet.
  virtual void discardPending() {}
  virtual void bell() = 0;
  // While an external command runs it owns the terminal in its normal mode.
  virtual void release() {}
  virtual void reclaim() {}
  // Restores the terminal as the program found it; safe to call twice.
  virtual void shutdown() {}
  // True when the display can show colours.
  virtual bool hasColours() const = 0;
};

// The program's terminal. Until one is installed a terminal without a device
// stands in: it shows nothing and refuses to read a key, so that nothing ever
// waits on a device that is not there. The backends (runtime/terminals) are
// chosen by the program's main, or by a test.
Terminal& terminal();
// Installs a terminal (shutting down the one before) and returns it.
Terminal& setTerminal(std::unique_ptr<Terminal> next);

// Hand the terminal over to an external command in its normal mode, and take
// it back afterwards (the screen is drawn again in full).
void releaseTerminal();
void reclaimTerminal();

// ISCOLOR: the terminal shows colours and the user has not asked for none
// (NO_COLOR set to anything but the empty string).
bool ISCOLOR();

}  // namespace tobrix
