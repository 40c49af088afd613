#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

// Raised when a test's key script runs out while the program waits for a
// key, so that a test fails at once instead of hanging.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("headless terminal: the key script ran out") {}
};

// A terminal for tests: keys come from a script, and the screen last
// presented can be read back as text and attributes.
class HeadlessTerminal : public Terminal {
 public:
  // Keys by code (printable characters and the runtime's key codes).
  void queueKeys(std::initializer_list<int> codes);
  // Each byte of the text as a key (bytes of the code page in use).
  void queueText(std::string_view text);
  void queueEvent(KeyEvent event);
  // Ctrl-C: the wait that reaches it throws ProgramInterrupt.
  void queueInterrupt();
  // Keys typed ahead of the program: a type-ahead flush discards them,
  // unlike the scripted keys, which stand for keys pressed later.
  void typeAhead(std::string_view text);
  std::size_t keysLeft() const { return script_.size() + typedAhead_.size(); }

  // When the script runs out: throw ScriptExhausted (the default), or answer
  // Esc up to `limit` times and then throw, for code that must be ended.
  void answerEscWhenExhausted(int limit) { escapesLeft_ = limit; }

  void setColours(bool colours) { colours_ = colours; }
  // The size of the terminal the screen is shown on (80 x 25 by default).
  void setSize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
  }

  // The last presented screen.
  std::string line(int row) const;       // UTF-8, as a user would read it
  std::string lineBytes(int row) const;  // the bytes
  std::vector<std::string> lines() const;
  // The terminal's rows as they show the last presented screen at the size
  // set: centred, one row left out at 24 rows, none at all when too small.
  std::vector<std::string> terminalLines() const;
  std::uint8_t attribute(int row, int col) const;
  bool underline(int row, int col) const;
  // Attributes of a row as 80 pairs of hex digits, e.g. "1F1F...".
  std::string attributeLine(int row) const;
  int cursorRow() const { return shown_.cursorRow; }
  int cursorCol() const { return shown_.cursorCol; }
  int presents() const { return presents_; }
  int bells() const { return bells_; }
  int releases() const { return releases_; }
  int repaints() const { return repaints_; }

  void present(const Screen& screen) override;
  void repaint() override { ++repaints_; }
  bool shortOfRows() const override { return rows_ == Screen::kRows - 1; }
  std::optional<KeyEvent> readKey(int timeoutMs) override;
  void discardPending() override { typedAhead_.clear(); }
  void bell() override { ++bells_; }
  void release() override { ++releases_; }
  bool hasColours() const override { return colours_; }

 private:
  // A scripted event, or Ctrl-C.
  struct Step {
    KeyEvent event;
    bool interrupt = false;
  };
  std::deque<Step> typedAhead_;  // discarded by a flush
  std::deque<Step> script_;      // keys pressed later
  ScreenImage shown_;            // the last presented screen
  int presents_ = 0;
  int bells_ = 0;
  int releases_ = 0;
  int repaints_ = 0;
  int rows_ = Screen::kRows, cols_ = Screen::kCols;
  int escapesLeft_ = 0;
  bool colours_ = true;
};

// Installs a fresh headless terminal as the program's terminal and returns
// it, for tests that drive procedures with scripted keys.
HeadlessTerminal& useHeadlessTerminal();

// Text views of a screen image, shared with tests that look at the screen
// without presenting it.
std::string imageLine(const ScreenImage& image, int row);

}  // namespace tobrix
