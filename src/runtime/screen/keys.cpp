#include "runtime/screen/keys.h"

#include <string_view>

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
