/*
 * A terminal without a display: input comes from queued keys, and output is kept as a copy of the
 * last screen presented. The line and attribute methods read that copy, so drawing done after the
 * last present does not show in them.
 */
#include "runtime/terminals/headless_terminal.h"

#include <cstdio>
#include <memory>

#include "runtime/lang/cp437.h"

namespace tobrix {

void HeadlessTerminal::queueKeys(std::initializer_list<int> codes) {
  for (int code : codes) script_.push_back(KeyEvent{code, 0});
}

void HeadlessTerminal::queueText(std::string_view text) {
  // Without the cast, a byte such as 0x82 would become -126 instead of 130 where char is signed.
  for (char ch : text) script_.push_back(charKey(static_cast<unsigned char>(ch)));
}

void HeadlessTerminal::queueEvent(KeyEvent event) { script_.push_back(event); }

void HeadlessTerminal::typeAhead(std::string_view text) {
  for (char ch : text) typedAhead_.push_back(charKey(static_cast<unsigned char>(ch)));
}

void HeadlessTerminal::present(const Screen& screen) {
  shown_ = screen.save();
  ++presents_;
}

// Typed-ahead keys go before scripted ones. With both queues empty, a timeout of 0 or more returns
// nothing at once, without waiting. A negative one hands out the remaining Escapes, then throws,
// so a program waiting for a key cannot hang.
std::optional<KeyEvent> HeadlessTerminal::readKey(int timeoutMs) {
  auto& source = !typedAhead_.empty() ? typedAhead_ : script_;
  if (!source.empty()) {
    KeyEvent next = source.front();
    source.pop_front();
    return next;
  }
  if (timeoutMs >= 0) return std::nullopt;
  if (escapesLeft_ > 0) {
    --escapesLeft_;
    return charKey(27);
  }
  throw ScriptExhausted();
}

HeadlessTerminal& useHeadlessTerminal() {
  auto fresh = std::make_unique<HeadlessTerminal>();
  // Taken before the move empties `fresh`; the object itself stays at the same address.
  HeadlessTerminal& installed = *fresh;
  setTerminal(std::move(fresh));
  return installed;
}

std::string imageLine(const ScreenImage& image, int row) {
  std::string text;
  if (row < 0 || row >= ScreenImage::kRows) return text;
  for (int c = 0; c < ScreenImage::kCols; ++c) {
    // The result is UTF-8, so a box-drawing character takes three bytes and byte offsets are not
    // columns; lineCp437 keeps one byte per column.
    appendUtf8(text, cp437ToUnicode(image.cells[row * ScreenImage::kCols + c].ch));
  }
  return text;
}

std::string HeadlessTerminal::line(int row) const { return imageLine(shown_, row); }

std::string HeadlessTerminal::lineCp437(int row) const {
  std::string text;
  if (row < 0 || row >= ScreenImage::kRows) return text;
  for (int c = 0; c < ScreenImage::kCols; ++c) {
    text += static_cast<char>(shown_.cells[row * ScreenImage::kCols + c].ch);
  }
  return text;
}

std::vector<std::string> HeadlessTerminal::lines() const {
  std::vector<std::string> all;
  for (int r = 0; r < ScreenImage::kRows; ++r) all.push_back(line(r));
  return all;
}

// Row and column are not checked here, so the caller must keep both within the screen.
std::uint8_t HeadlessTerminal::attribute(int row, int col) const {
  return shown_.cells[row * ScreenImage::kCols + col].attribute;
}

bool HeadlessTerminal::underline(int row, int col) const {
  return shown_.cells[row * ScreenImage::kCols + col].underline;
}

// Column c is at offset 2c: attribute 0x1F in column 3 gives "1F" at offsets 6 and 7.
std::string HeadlessTerminal::attributeLine(int row) const {
  std::string text;
  char hex[3];
  for (int c = 0; c < ScreenImage::kCols; ++c) {
    std::snprintf(hex, sizeof hex, "%02X", attribute(row, c));
    text += hex;
  }
  return text;
}

}  // namespace tobrix
