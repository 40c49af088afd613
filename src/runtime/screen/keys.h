#pragma once

#include <optional>
#include <string_view>

namespace tobrix {

// Key codes as INKEY and LASTKEY give them. Cursor keys share their codes
// with the control letters of the old WordStar diamond (Up is Ctrl-E).
namespace key {
inline constexpr int kHome = 1;
inline constexpr int kCtrlRight = 2;
inline constexpr int kPgDn = 3;
inline constexpr int kRight = 4;
inline constexpr int kUp = 5;
inline constexpr int kEnd = 6;
inline constexpr int kDel = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kPgUp = 18;
inline constexpr int kLeft = 19;
inline constexpr int kIns = 22;
inline constexpr int kCtrlEnd = 23;  // also Ctrl-W
inline constexpr int kCtrlW = 23;
inline constexpr int kDown = 24;
inline constexpr int kCtrlY = 25;
inline constexpr int kCtrlLeft = 26;
inline constexpr int kEsc = 27;
inline constexpr int kCtrlHome = 29;
inline constexpr int kCtrlPgDn = 30;
inline constexpr int kCtrlPgUp = 31;

// Keys that have no character of their own get codes outside 0-255.
inline constexpr int kF1 = 28;
// F2 to F10 are -1 to -9; Shift, Ctrl and Alt with F1 to F10 follow on.
constexpr int function(int n) { return n == 1 ? kF1 : 1 - n; }
constexpr int shiftFunction(int n) { return -9 - n; }
constexpr int ctrlFunction(int n) { return -19 - n; }
constexpr int altFunction(int n) { return -29 - n; }
// Alt with a letter, digit, "-" or "=": 256 + the key's PC scan code.
inline constexpr int kAltBase = 256;
inline constexpr int kShiftTab = 256 + 15;
}  // namespace key

// PC scan codes of extended keys (the byte after the zero that DOS gives).
// Code that reads the keyboard the DOS way, such as the text viewer, maps
// these to its own table.
namespace scan {
inline constexpr int kShiftTab = 15;
inline constexpr int kF1 = 59;  // F1 to F10: 59 to 68
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kIns = 82;
inline constexpr int kDel = 83;
inline constexpr int kShiftF1 = 84;  // to 93
inline constexpr int kCtrlF1 = 94;   // to 103
inline constexpr int kAltF1 = 104;   // to 113
inline constexpr int kCtrlLeft = 115;
inline constexpr int kCtrlRight = 116;
inline constexpr int kCtrlEnd = 117;
inline constexpr int kCtrlPgDn = 118;
inline constexpr int kCtrlHome = 119;
inline constexpr int kAlt1 = 120;  // Alt-1 to Alt-9, Alt-0: 120 to 129
inline constexpr int kAltMinus = 130;
inline constexpr int kAltEquals = 131;
inline constexpr int kCtrlPgUp = 132;
// Scan code of the letter key for Alt with a letter ('A' to 'Z'), 0 if none.
int ofLetter(char upper);
}  // namespace scan

// What the mouse did, for the screens that take it: a step of the wheel, or
// a press of the left button.
enum class MouseAction { None, WheelUp, WheelDown, Click };

// One key press: the code programs see, and for an extended key its PC scan
// code (0 for a key that gives a character). A mouse event has no code; it
// carries its action and the screen cell it happened on.
struct KeyEvent {
  int code = 0;
  int scan = 0;
  MouseAction mouse = MouseAction::None;
  int row = -1, col = -1;  // the cell of a mouse event on the 25 x 80 screen
  bool isMouse() const { return mouse != MouseAction::None; }
  bool operator==(const KeyEvent&) const = default;
};

// The event of a character (scan 0) and of each extended key by scan code,
// so that every backend and the tests build the same events.
inline KeyEvent charKey(unsigned char ch) { return KeyEvent{ch, 0}; }
KeyEvent extendedKey(int scanCode);
inline KeyEvent mouseEvent(MouseAction action, int row, int col) {
  return KeyEvent{0, 0, action, row, col};
}

// The escape sequences terminals send for keys, read the same under every
// TERM: what follows the Esc of a CSI ("[6;5~", "[1;5H", "[A") or SS3
// ("OA", "OP") sequence, xterm's modified keys and the Linux console's and
// rxvt's forms among them. Empty for a sequence that is complete but names
// no key the program knows: it is dropped whole, never read as Esc.
std::optional<KeyEvent> decodeEscapeSequence(std::string_view afterEsc);
// Whether the text after Esc is a whole sequence yet: false while more
// parameter bytes or the final byte are still to come.
bool escapeSequenceComplete(std::string_view afterEsc);

}  // namespace tobrix
