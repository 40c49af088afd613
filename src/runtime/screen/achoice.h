#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tobrix {

// The states ACHOICE reports to its handler, and what the handler answers.
namespace achoice {
inline constexpr int kIdle = 0;        // no key waiting
inline constexpr int kPastTop = 1;     // tried to move above the first item
inline constexpr int kPastBottom = 2;  // tried to move below the last item
inline constexpr int kException = 3;   // a key the list does not handle itself
inline constexpr int kNoItem = 4;      // nothing can be selected

inline constexpr int kAbort = 0;     // end, result 0
inline constexpr int kSelect = 1;    // end, result the current item
inline constexpr int kContinue = 2;  // go on
inline constexpr int kGoto = 3;      // go to the next item starting with the last key
}  // namespace achoice

// Gets (mode, current item from 1, row of the item within the window from 0).
using AchoiceHandler = std::function<int(int mode, int item, int row)>;

// ACHOICE: a pick list of the items up to the first empty one in the
// window, the current item in the enhanced colour, the others in the
// standard colour and items that cannot be selected in the unselected
// colour. `selectable` empty means all can be. Returns the chosen item
// (from 1) or 0. Without a handler Enter selects, Esc, Left and Right give
// 0 and a letter jumps to the next item starting with it; with one, every
// key but the movement keys goes to the handler.
int ACHOICE(int top, int left, int bottom, int right, const std::vector<std::string>& items,
            const std::vector<bool>& selectable = {}, const AchoiceHandler& handler = nullptr,
            int initialItem = 1, int initialRow = 0);

}  // namespace tobrix
