/*
 * Plays the part of a terminal without a real one: keys come from two queues, and a copy of the
 * last presented screen can be read back. readKey() takes typed-ahead keys before scripted ones;
 * when both are empty it reports a timeout, answers Esc while any are left, or throws
 * ScriptExhausted. Changes to a screen show here only after the next present().
 */
#include "runtime/terminals/headless_terminal.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "runtime/lang/settings.h"
#include "runtime/screen/placement.h"

namespace tobrix {

void HeadlessTerminal::queueKeys(std::initializer_list<int> codes) {
  for (int code : codes) script_.push_back({KeyEvent{code, 0}});
}

void HeadlessTerminal::queueText(std::string_view text) {
  // Without the cast a byte above 127 would be negative where char is signed: 0x82 must give 130,
  // not -126.
  for (char ch : text) script_.push_back({charKey(static_cast<unsigned char>(ch))});
}

void HeadlessTerminal::queueEvent(KeyEvent event) { script_.push_back({event}); }

void HeadlessTerminal::queueInterrupt() { script_.push_back({KeyEvent{}, true}); }

void HeadlessTerminal::typeAhead(std::string_view text) {
  for (char ch : text) typedAhead_.push_back({charKey(static_cast<unsigned char>(ch))});
}

void HeadlessTerminal::present(const Screen& screen) {
  shown_ = screen.save();
  ++presents_;
}

std::optional<KeyEvent> HeadlessTerminal::readKey(int timeoutMs) {
  auto& source = !typedAhead_.empty() ? typedAhead_ : script_;
  if (!source.empty()) {
    const Step next = source.front();
    // Taken off the queue before the throw, so an interrupt strikes once and the next wait goes on
    // with the key after it.
    source.pop_front();
    if (next.interrupt) throw ProgramInterrupt{};
    return next.event;
  }
  // A wait with a time limit ends at once, without sleeping and without using up an Esc.
  if (timeoutMs >= 0) return std::nullopt;
  if (escapesLeft_ > 0) {
    --escapesLeft_;
    return charKey(27);
  }
  throw ScriptExhausted();
}

HeadlessTerminal& useHeadlessTerminal() {
  auto fresh = std::make_unique<HeadlessTerminal>();
  // Taken before the pointer is moved away; the reference holds as long as this terminal stays
  // installed.
  HeadlessTerminal& installed = *fresh;
  setTerminal(std::move(fresh));
  return installed;
}

std::string imageLine(const ScreenImage& image, int row) {
  std::string text;
  if (row < 0 || row >= ScreenImage::kRows) return text;
  for (int c = 0; c < ScreenImage::kCols; ++c) {
    appendUtf8(text, glyphOf(codePage(), image.cells[row * ScreenImage::kCols + c].ch));
  }
  return text;
}

std::string HeadlessTerminal::line(int row) const { return imageLine(shown_, row); }

std::string HeadlessTerminal::lineBytes(int row) const {
  std::string text;
  if (row < 0 || row >= ScreenImage::kRows) return text;
  for (int c = 0; c < ScreenImage::kCols; ++c) {
    text += static_cast<char>(shown_.cells[row * ScreenImage::kCols + c].ch);
  }
  return text;
}

std::vector<std::string> HeadlessTerminal::terminalLines() const {
  std::vector<std::string> shown(static_cast<std::size_t>(std::max(rows_, 0)),
                                 std::string(static_cast<std::size_t>(std::max(cols_, 0)), ' '));
  const std::optional<Placement> placed = placeScreen(shown_, rows_, cols_);
  if (!placed) return shown;
  for (int r = 0; r < ScreenImage::kRows; ++r) {
    // A negative row is one that the placement leaves out.
    const int at = placed->terminalRow(r);
    if (at >= 0) shown[at].replace(placed->left, ScreenImage::kCols, lineBytes(r));
  }
  // Converted only after placing: until here one byte is one column, while a glyph in UTF-8 may
  // take several bytes and would shift the columns.
  for (std::string& row : shown) {
    std::string text;
    for (char ch : row) appendUtf8(text, glyphOf(codePage(), static_cast<unsigned char>(ch)));
    row = std::move(text);
  }
  return shown;
}

std::vector<std::string> HeadlessTerminal::lines() const {
  std::vector<std::string> all;
  for (int r = 0; r < ScreenImage::kRows; ++r) all.push_back(line(r));
  return all;
}

// REQUIRES: row and col inside the screen; unlike line(), this does not check them.
std::uint8_t HeadlessTerminal::attribute(int row, int col) const {
  return shown_.cells[row * ScreenImage::kCols + col].attribute;
}

bool HeadlessTerminal::underline(int row, int col) const {
  return shown_.cells[row * ScreenImage::kCols + col].underline;
}

std::string HeadlessTerminal::attributeLine(int row) const {
  std::string text;
  // Two digits and the closing null: attribute 0x1F adds 1F.
  char hex[3];
  for (int c = 0; c < ScreenImage::kCols; ++c) {
    std::snprintf(hex, sizeof hex, "%02X", attribute(row, c));
    text += hex;
  }
  return text;
}

}  // namespace tobrix
