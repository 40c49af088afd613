#pragma once

#include <string>
#include <vector>

#include "runtime/screen/screen.h"
#include "runtime/terminals/headless_terminal.h"

namespace tobrix {

// Keeps every screen the program presents, so a test can follow each key.
class RecordingTerminal : public HeadlessTerminal {
 public:
  void present(const Screen& screen) override {
    HeadlessTerminal::present(screen);
    shots.push_back(screen.save());
  }
  std::vector<ScreenImage> shots;
};

// Installs a fresh recording terminal as the program's terminal.
inline RecordingTerminal& useRecordingTerminal() {
  auto fresh = std::make_unique<RecordingTerminal>();
  RecordingTerminal& installed = *fresh;
  setTerminal(std::move(fresh));
  return installed;
}

// The code page 437 bytes of part of a row of a screen image.
inline std::string cellsOf(const ScreenImage& image, int row, int col, int length) {
  std::string text;
  for (int c = col; c < col + length && c < ScreenImage::kCols; ++c)
    text += static_cast<char>(image.cells[row * ScreenImage::kCols + c].ch);
  return text;
}

}  // namespace tobrix
