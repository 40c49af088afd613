#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/lang/cp437.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/runtime_state.h"
#include "runtime/screen/screen.h"
#include "runtime/terminals/headless_terminal.h"

namespace tobrix {

// A fresh screen and a headless terminal with an empty key script.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term = &useHeadlessTerminal();
    resetRuntimeState();
  }

  // A row of the screen as drawn so far, in UTF-8.
  static std::string row(int r) { return imageLine(screen().save(), r); }
  static std::string text(int r, int c, int length) {
    return cp437ToUtf8(screen().rowText(r, c, length));
  }
  static std::uint8_t attr(int r, int c) { return screen().cell(r, c).attribute; }

  HeadlessTerminal* term = nullptr;
};

}  // namespace tobrix
