#pragma once

#include <array>
#include <cwchar>
#include <string>

#include "runtime/screen/placement.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

// The user's terminal through ncursesw. The cells' bytes are drawn as the
// characters of the code page in use, attributes as the 16 PC colours (or as
// reverse, bold and underline without colours or with NO_COLOR set), and
// only cells that changed are sent. A terminal larger than 80 x 25 shows
// the screen centred; one of 24 rows leaves out the row that gives way
// (placeScreen); a smaller one shows a request to make it 80 x 24 and
// swallows keys until it is resized, but for Esc and Ctrl-C, which end the
// program (ProgramEnd, status 1). Elsewhere Ctrl-C throws ProgramInterrupt
// from the key wait. The wheel and presses of the left button come as mouse
// events unless TOBRIX_MOUSE is 0. The terminal is given back on every way
// out: shutdown(), exit(), and the signals that end or crash the program;
// Ctrl-Z suspends, and the screen is redrawn on resume.
class NcursesTerminal : public Terminal {
 public:
  // Takes the terminal of openTerminalStreams() (terminal_streams.h).
  // Throws std::runtime_error when there is none or it cannot be used.
  NcursesTerminal();
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const Screen& screen) override;
  std::optional<KeyEvent> readKey(int timeoutMs) override;
  void discardPending() override;
  void bell() override;
  void release() override;
  void reclaim() override;
  void repaint() override;
  bool shortOfRows() const override;
  void shutdown() override;
  bool hasColours() const override { return colours_; }

  static constexpr const char* kTooSmallMessage = "Please make this terminal at least 80 x 24";
  static constexpr const char* kTooSmallWayOut = "or press Esc or Ctrl-C to leave";

 private:
  bool tooSmall() const;
  void drawAll();
  void suspend();
  std::optional<KeyEvent> decodeFunctionKey(int code);
  std::optional<KeyEvent> decodeCharacter(wint_t ch);
  std::optional<KeyEvent> decodeSequence(char introducer);
  std::optional<KeyEvent> decodeMouse();

  ScreenImage last_;               // the screen most recently asked for
  ScreenImage shown_;              // what the terminal shows now
  bool shownValid_ = false;        // false forces a full redraw
  Placement placement_;            // where shown_ stands on the terminal
  bool interruptPending_ = false;  // a Ctrl-C among keys that were discarded
  bool cursorVisible_ = true;
  bool colours_ = false;        // the terminal has them and NO_COLOR is not set
  bool brightColours_ = false;  // 16 colours rather than 8
  // Key codes ncurses gives the Ctrl cursor keys of this terminal (0: none).
  int ctrlLeft_ = 0, ctrlRight_ = 0, ctrlHome_ = 0, ctrlEnd_ = 0, ctrlPgUp_ = 0, ctrlPgDn_ = 0;
};

}  // namespace tobrix
