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
  // Each byte of the text as a key (code page 437 bytes).
  void queueText(std::string_view text);
  void queueEvent(KeyEvent event);
  // Keys typed ahead of the program: a type-ahead flush discards them,
  // unlike the scripted keys, which stand for keys pressed later.
  void typeAhead(std::string_view text);
  std::size_t keysLeft() const { return script_.size() + typedAhead_.size(); }

  // When the script runs out: throw ScriptExhausted (the default), or answer
  // Esc up to `limit` times and then throw, for code that must be ended.
  void answerEscWhenExhausted(int limit) { escapesLeft_ = limit; }

  void setColours(bool colours) { colours_ = colours; }

  // The last presented screen.
  std::string line(int row) const;       // UTF-8, as a user would read it
  std::string lineCp437(int row) const;  // the bytes
  std::vector<std::string> lines() const;
  std::uint8_t attribute(int row, int col) const;
  bool underline(int row, int col) const;
  // Attributes of a row as 80 pairs of hex digits, e.g. "1F1F...".
  std::string attributeLine(int row) const;
  int cursorRow() const { return shown_.cursorRow; }
  int cursorCol() const { return shown_.cursorCol; }
  int presents() const { return presents_; }
  int bells() const { return bells_; }
  int releases() const { return releases_; }

  void present(const Screen& screen) override;
  std::optional<KeyEvent> readKey(int timeoutMs) override;
  void discardPending() override { typedAhead_.clear(); }
  void bell() override { ++bells_; }
  void release() override { ++releases_; }
  bool hasColours() const override { return colours_; }

 private:
  std::deque<KeyEvent> typedAhead_;  // discarded by a flush
  std::deque<KeyEvent> script_;      // keys pressed later
  ScreenImage shown_;                // the last presented screen
  int presents_ = 0;
  int bells_ = 0;
  int releases_ = 0;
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
