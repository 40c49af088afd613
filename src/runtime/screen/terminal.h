#pragma once

#include <memory>
#include <optional>

#include "runtime/screen/keys.h"

namespace tobrix {

class Screen;

// Thrown from a key wait when the user ends the program with Ctrl-C, so it
// comes only where the program waits for the user, never halfway through a
// step. The screens in between let go of their files and folders as it
// passes; the main menu then leaves as its R does, and at any other level
// the program ends with status 130, as after SIGINT.
struct ProgramInterrupt {
  static constexpr int kExitStatus = 130;
};

// Where the screen is shown and keys come from. Only a backend knows what
// device it talks to; the runtime presents the whole screen whenever it is
// about to wait for a key.
class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual void present(const Screen& screen) = 0;
  // Forgets what the device shows, so that the next present draws the whole
  // screen again over whatever else has written to it.
  virtual void repaint() {}
  // The next key or mouse event. A negative timeout waits for ever;
  // otherwise empty when nothing came within that many milliseconds. Throws
  // ProgramInterrupt when the user asks the program to end (Ctrl-C).
  virtual std::optional<KeyEvent> readKey(int timeoutMs) = 0;
  // True when the device shows one row fewer than the screen has (a
  // terminal of 24 rows): the screens that put text on the bottom row then
  // make room for it (see Screen::setRowGivingWay).
  virtual bool shortOfRows() const { return false; }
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
