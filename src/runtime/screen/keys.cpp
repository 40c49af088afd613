#include "runtime/screen/keys.h"

#include <algorithm>
#include <string_view>

#include "text/ascii.h"

namespace tobrix {

int scan::ofLetter(char upper) {
  // The letter rows of the PC keyboard and the scan code each row starts with.
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kStarts[] = {16, 30, 44};
  for (int i = 0; i < 3; ++i) {
    if (auto at = kRows[i].find(upper); at != std::string_view::npos) {
      return kStarts[i] + static_cast<int>(at);
    }
  }
  return 0;
}

KeyEvent extendedKey(int s) {
  int code = 0;
  switch (s) {
    case scan::kHome: code = key::kHome; break;
    case scan::kUp: code = key::kUp; break;
    case scan::kPgUp: code = key::kPgUp; break;
    case scan::kLeft: code = key::kLeft; break;
    case scan::kRight: code = key::kRight; break;
    case scan::kEnd: code = key::kEnd; break;
    case scan::kDown: code = key::kDown; break;
    case scan::kPgDn: code = key::kPgDn; break;
    case scan::kIns: code = key::kIns; break;
    case scan::kDel: code = key::kDel; break;
    case scan::kCtrlLeft: code = key::kCtrlLeft; break;
    case scan::kCtrlRight: code = key::kCtrlRight; break;
    case scan::kCtrlEnd: code = key::kCtrlEnd; break;
    case scan::kCtrlPgDn: code = key::kCtrlPgDn; break;
    case scan::kCtrlHome: code = key::kCtrlHome; break;
    case scan::kCtrlPgUp: code = key::kCtrlPgUp; break;
    case scan::kShiftTab: code = key::kShiftTab; break;
    default:
      if (s >= scan::kF1 && s < scan::kF1 + 10) {
        code = key::function(s - scan::kF1 + 1);
      } else if (s >= scan::kShiftF1 && s < scan::kShiftF1 + 10) {
        code = key::shiftFunction(s - scan::kShiftF1 + 1);
      } else if (s >= scan::kCtrlF1 && s < scan::kCtrlF1 + 10) {
        code = key::ctrlFunction(s - scan::kCtrlF1 + 1);
      } else if (s >= scan::kAltF1 && s < scan::kAltF1 + 10) {
        code = key::altFunction(s - scan::kAltF1 + 1);
      } else {
        code = key::kAltBase + s;  // Alt with a letter, digit, - or =
      }
  }
  return KeyEvent{code, s};
}

}  // namespace tobrix

namespace tobrix {

namespace {

bool finalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// The scan code of function key n (1 to 10) with the modifiers held.
int functionScan(int n, bool shift, bool alt, bool ctrl) {
  if (ctrl) return scan::kCtrlF1 + n - 1;
  if (alt) return scan::kAltF1 + n - 1;
  if (shift) return scan::kShiftF1 + n - 1;
  return scan::kF1 + n - 1;
}

// A cursor key, with Ctrl where the PC keyboard has a code for it; other
// modifiers change nothing.
int cursorScan(int plain, bool ctrl) {
  if (!ctrl) return plain;
  switch (plain) {
    case scan::kLeft: return scan::kCtrlLeft;
    case scan::kRight: return scan::kCtrlRight;
    case scan::kHome: return scan::kCtrlHome;
    case scan::kEnd: return scan::kCtrlEnd;
    case scan::kPgUp: return scan::kCtrlPgUp;
    case scan::kPgDn: return scan::kCtrlPgDn;
    default: return plain;
  }
}

int letterScan(char final) {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    default: return 0;
  }
}

// The keys of "CSI n ~": n to the key it names (0: none the program knows),
// function keys as 100 + their number.
int tildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4:
    case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    default:
      if (n >= 11 && n <= 15) return 100 + n - 10;  // F1 to F5
      if (n >= 17 && n <= 21) return 100 + n - 11;  // F6 to F10
      return 0;
  }
}

}  // namespace

bool escapeSequenceComplete(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] != '[' && s[0] != 'O') return true;
  if (s.size() >= 2 && s[0] == '[' && s[1] == '[') return s.size() >= 3;  // Linux console F1-F5
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (finalByte(c) || c == '$') return true;  // rxvt ends Shift keys with '$'
    if (c < 0x20 || c > 0x7E) return true;      // broken off: nothing more belongs to it
  }
  return false;
}

std::optional<KeyEvent> decodeEscapeSequence(std::string_view s) {
  if (s.size() < 2 || (s[0] != '[' && s[0] != 'O')) return std::nullopt;
  const bool ss3 = s[0] == 'O';
  if (!ss3 && s[1] == '[') {
    if (s.size() == 3 && s[2] >= 'A' && s[2] <= 'E') return extendedKey(scan::kF1 + s[2] - 'A');
    return std::nullopt;
  }
  const char final = s.back();
  std::string_view parameters = s.substr(1, s.size() - 2);
  int numbers[2] = {0, 0};
  int count = 0;
  bool any = false;
  for (char c : parameters) {
    if (c == ';') {
      if (++count > 1) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      numbers[count] = std::min(numbers[count] * 10 + (c - '0'), 1000);
      any = true;
    } else {
      return std::nullopt;  // private or intermediate bytes: no key of ours
    }
  }
  // The modifier is the second number (xterm), or the only one of an SS3
  // sequence or of a letter-ended CSI one ("ESC O 5 A", "ESC [ 5 A").
  const bool tildeForm = final == '~' || final == '^' || final == '$' || final == '@';
  const int modifier = count == 1 ? numbers[1] : (any && !tildeForm ? numbers[0] : 1);
  const int bits = std::max(modifier - 1, 0);
  bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (final == '^' || final == '@') ctrl = true;  // rxvt
  if (final == '$' || final == '@') shift = true;

  if (int plain = letterScan(final)) return extendedKey(cursorScan(plain, ctrl));
  if (final >= 'P' && final <= 'S')
    return extendedKey(functionScan(final - 'P' + 1, shift, alt, ctrl));
  if (tildeForm) {
    const int k = tildeKey(numbers[0]);
    if (k == 0) return std::nullopt;
    if (k > 100) return extendedKey(functionScan(k - 100, shift, alt, ctrl));
    return extendedKey(cursorScan(k, ctrl));
  }
  if (!ss3 && final == 'Z') return extendedKey(scan::kShiftTab);
  if (!ss3 && final >= 'a' && final <= 'd' && parameters.empty()) {
    return extendedKey(letterScan(upperAscii(final)));  // rxvt Shift arrows
  }
  if (ss3 && parameters.empty()) {
    if (final >= 'a' && final <= 'd')  // rxvt Ctrl arrows
      return extendedKey(cursorScan(letterScan(upperAscii(final)), true));
    if (final == 'M') return charKey(13);  // the keypad's Enter
    // The keypad in application mode: its digits and signs.
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    if (final >= 'j' && final <= 'y')
      return charKey(static_cast<unsigned char>(kKeypad[final - 'j']));
    if (final == 'X') return charKey('=');
  }
  return std::nullopt;
}

}  // namespace tobrix
