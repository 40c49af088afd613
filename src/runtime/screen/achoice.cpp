/*
 * Runs a scrolling pick list in a screen rectangle until an item is chosen or the list is left.
 * ACHOICE loops over drawing, an optional idle call to the handler, and one input event; PickList
 * keeps the highlight and the scroll position and answers where a move would land. With a handler,
 * keys that are not list movements go to it and its reply decides whether the loop ends; without
 * one, Enter, Esc, Left and Right end it. Results count items from 1, and 0 means nothing was
 * chosen, while PickList counts from 0.
 */
#include "runtime/screen/achoice.h"

#include <algorithm>

#include "runtime/lang/settings.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

class PickList {
 public:
  PickList(int top, int left, int bottom, int right, const std::vector<std::string>& items,
           const std::vector<bool>& selectable)
      : top_(top),
        left_(left),
        height_(std::max(bottom - top + 1, 1)),
        width_(std::max(right - left + 1, 1)) {
    // The first empty item ends the list, even when more follow. So every kept item has a first
    // character, which findLetter relies on.
    for (const auto& item : items) {
      if (item.empty()) break;
      items_.push_back(item);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
      // Items beyond the end of `selectable` can be chosen, so an empty vector allows them all.
      selectable_.push_back(i >= selectable.size() || selectable[i]);
    }
  }

  int count() const { return static_cast<int>(items_.size()); }
  bool anySelectable() const {
    return std::find(selectable_.begin(), selectable_.end(), true) != selectable_.end();
  }
  int current() const { return current_; }
  int row() const { return current_ - first_; }

  // Puts the highlight on `index` (from 0), scrolling as little as needed.
  void moveTo(int index, int preferredRow = -1) {
    // Needs at least one item, as the clamp's upper bound would otherwise be -1; ACHOICE returns
    // early on an empty list.
    current_ = std::clamp(index, 0, count() - 1);
    if (preferredRow >= 0) first_ = current_ - std::min(preferredRow, height_ - 1);
    if (current_ < first_) first_ = current_;
    if (current_ >= first_ + height_) first_ = current_ - height_ + 1;
    // Leaves no blank rows below the last item while earlier ones could fill them. With 8 items,
    // height 5, index 7 and preferred row 2, first_ becomes 5 and is cut to 3, so the bar shows on
    // row 4.
    first_ = std::clamp(first_, 0, std::max(count() - height_, 0));
  }

  // The next selectable item from `from` in `step` direction, or -1.
  int nextSelectable(int from, int step) const {
    for (int i = from; i >= 0 && i < count(); i += step) {
      if (selectable_[i]) return i;
    }
    return -1;
  }

  // The next selectable item after the current one whose first character is
  // `ch` (either case), wrapping round; -1 when there is none.
  int findLetter(int ch) const {
    const char upper = upperIn(codePage(), static_cast<char>(ch & 0xFF));
    // Runs to count() inclusive, so the current item is tried last and is found again when it is
    // the only match.
    for (int k = 1; k <= count(); ++k) {
      int i = (current_ + k) % count();
      if (selectable_[i] && upperIn(codePage(), items_[i][0]) == upper) {
        return i;
      }
    }
    return -1;
  }

  void draw() const {
    Screen& s = screen();
    for (int r = 0; r < height_; ++r) {
      int i = first_ + r;
      std::string text = i < count() ? items_[i] : std::string();
      // Cuts long items and pads short ones, so each row overwrites what it showed before.
      text.resize(width_, ' ');
      ColourRole role = i >= count()      ? ColourRole::Standard
                        : i == current_   ? ColourRole::Enhanced
                        : !selectable_[i] ? ColourRole::Unselected
                                          : ColourRole::Standard;
      s.writeAt(top_ + r, left_, text, s.colour(role));
    }
    s.setCursor(top_ + row(), left_);
  }

  int height() const { return height_; }

  // The selectable item shown at a screen cell, or -1.
  int itemAt(int row, int col) const {
    if (row < top_ || row >= top_ + height_ || col < left_ || col >= left_ + width_) return -1;
    const int i = first_ + row - top_;
    return i < count() && selectable_[i] ? i : -1;
  }

 private:
  int top_, left_, height_, width_;
  std::vector<std::string> items_;
  std::vector<bool> selectable_;
  int current_ = 0;
  int first_ = 0;
};

}  // namespace

int ACHOICE(int top, int left, int bottom, int right, const std::vector<std::string>& items,
            const std::vector<bool>& selectable, const AchoiceHandler& handler, int initialItem,
            int initialRow) {
  using namespace achoice;
  PickList list(top, left, bottom, right, items, selectable);
  if (list.count() == 0) return 0;
  if (!list.anySelectable() && !handler) return 0;
  int start = list.nextSelectable(std::clamp(initialItem, 1, list.count()) - 1, 1);
  // Nothing from the starting item on can be chosen, so the nearest one before it is taken; item 0
  // when there is none at all, which only happens with a handler.
  if (start < 0) start = std::max(list.nextSelectable(list.count() - 1, -1), 0);
  list.moveTo(start, initialRow);

  // Acts on a handler's answer; returns the result of ACHOICE when it ends.
  auto answer = [&](int reply, int lastKey, bool& done) {
    // A 0 result alone is ambiguous, as both an abort and a reply that keeps the list open give
    // it; `done` tells them apart.
    switch (reply) {
      case kAbort: done = true; return 0;
      case kSelect: done = true; return list.current() + 1;
      case kGoto:
        if (int found = list.findLetter(lastKey); found >= 0) list.moveTo(found);
        return 0;
      default: return 0;
    }
  };
  auto ask = [&](int mode, bool& done) {
    int reply = handler(mode, list.current() + 1, list.row());
    return answer(reply, keyboard().lastKey(), done);
  };

  for (;;) {
    list.draw();
    bool done = false;
    if (handler) {
      int mode = !list.anySelectable() ? kNoItem : kIdle;
      // The idle call waits until typed-ahead keys are used up, but a list with nothing to choose
      // calls the handler on every pass.
      if (mode == kNoItem || !keyboard().hasTypeAhead()) {
        int result = ask(mode, done);
        if (done) return result;
        // The handler may have moved the bar with kGoto or written on the screen.
        list.draw();
      }
    }
    const KeyEvent input = keyboard().waitInput();
    if (input.isMouse()) {
      // A click on an item puts the bar on it, as the keys would.
      if (int clicked = list.itemAt(input.row, input.col); clicked >= 0) list.moveTo(clicked);
      continue;
    }
    const int code = input.code;
    int target = -1;
    int edge = -1;  // kPastTop or kPastBottom when a move found nothing
    switch (code) {
      case key::kUp:
        target = list.nextSelectable(list.current() - 1, -1);
        if (target < 0) edge = kPastTop;
        break;
      case key::kDown:
        target = list.nextSelectable(list.current() + 1, 1);
        if (target < 0) edge = kPastBottom;
        break;
      case key::kPgUp:
        if (list.current() == list.nextSelectable(0, 1)) {
          edge = kPastTop;
        } else {
          // Searches downward from one page up, so when the current item is selectable the search
          // ends there at the latest and the bar cannot move down.
          target = list.nextSelectable(std::max(list.current() - list.height(), 0), 1);
        }
        break;
      case key::kPgDn:
        if (list.current() == list.nextSelectable(list.count() - 1, -1)) {
          edge = kPastBottom;
        } else {
          target =
              list.nextSelectable(std::min(list.current() + list.height(), list.count() - 1), -1);
        }
        break;
      case key::kHome:
      case key::kCtrlPgUp: target = list.nextSelectable(0, 1); break;
      case key::kEnd:
      case key::kCtrlPgDn: target = list.nextSelectable(list.count() - 1, -1); break;
      default:
        // The handler sees Enter and Esc as well, so neither ends the list unless its reply says
        // so.
        if (handler) {
          int result = ask(kException, done);
          if (done) return result;
        } else if (code == key::kEnter) {
          return list.current() + 1;
        } else if (code == key::kEsc || code == key::kLeft || code == key::kRight) {
          return 0;
        } else if (code > ' ' && code < 256) {
          if (int found = list.findLetter(code); found >= 0) list.moveTo(found);
        }
        continue;
    }
    if (target >= 0) list.moveTo(target);
    // The edge is reported only after the key found no item to move to, with the bar still where
    // it was; without a handler the key does nothing.
    if (edge >= 0 && handler) {
      int result = ask(edge, done);
      if (done) return result;
    }
  }
}

}  // namespace tobrix
