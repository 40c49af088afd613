/*
 * Runs a table browser in a window over the current work area: it draws headings and one row per
 * record, takes a key or a click, moves the highlight and goes round again until the handler or a
 * closing key ends it. The position is kept in current_, topRecord_ and rowPos_, which must agree:
 * rowPos_ records on from topRecord_ lies current_. Drawing, moving and evaluating columns share
 * the work area's one record pointer, so a method that walks the records leaves it on current_.
 * DBEDIT maps keys to Browser calls and reports failed moves to the handler.
 */
#include "runtime/screen/dbedit.h"

#include <algorithm>
#include <memory>

#include "runtime/lang/expr.h"
#include "runtime/lang/functions.h"
#include "runtime/lang/value.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"

namespace tobrix {

namespace {

// Three characters wide, and draw puts a three-character piece with the join in its middle on the
// line below, so the join falls under the bar. Width sums use this size too, so the pieces must
// change together.
constexpr std::string_view kColumnSeparator = " \xB3 ";
constexpr char kHeadingLine = '\xCD';
constexpr char kHeadingJoin = '\xD1';

// The width is settled once, in Browser's constructor, from the heading and the value at the
// record current then; a longer value in another record is cut to it by pad.
struct Column {
  std::shared_ptr<const Expression> expression;
  std::string heading;
  std::string picture;
  int width = 0;
};

class Browser {
 public:
  // Headings and their line take the first two rows, so top 2 and bottom 20 leave 17 record rows,
  // 4 to 20. The area must already stand on the record to highlight, as both current_ and
  // topRecord_ start from it.
  Browser(table::WorkArea& area, int top, int left, int bottom, int right,
          std::vector<Column> columns, std::source_location where)
      : area_(area),
        top_(top),
        left_(left),
        width_(std::max(right - left + 1, 1)),
        rows_(std::max(bottom - top - 1, 0)),
        columns_(std::move(columns)),
        where_(where) {
    current_ = area_.recno();
    topRecord_ = current_;
    for (auto& column : columns_) {
      column.width = std::max<int>(column.heading.size(), cellText(column).size());
    }
  }

  bool empty() const { return area_.eof(); }
  int column() const { return column_; }

  void draw() {
    Screen& s = screen();
    ColourPair normal = s.colour(ColourRole::Standard);
    int last = lastVisible();
    std::string headings;
    std::string line;
    for (int c = first_; c <= last; ++c) {
      if (c > first_) {
        headings += kColumnSeparator;
        line += std::string{kHeadingLine, kHeadingJoin, kHeadingLine};
      }
      headings += pad(columns_[c].heading, columns_[c].width);
      line += std::string(columns_[c].width, kHeadingLine);
    }
    s.writeAt(top_, left_, fit(headings), normal);
    s.writeAt(top_ + 1, left_, fit(line), normal);

    int cursorCol = left_;
    // The column expressions are evaluated against the record the area stands on, so the area
    // steps along with the rows and has to be put back on current_ after the loop.
    area_.goTo(topRecord_);
    for (int r = 0; r < rows_; ++r) {
      int y = top_ + 2 + r;
      // Blanking the row first clears what an earlier draw left there, also on rows past the last
      // record, which get nothing else.
      s.writeAt(y, left_, std::string(width_, ' '), normal);
      if (empty() || area_.eof()) continue;
      int x = left_;
      bool currentRow = r == rowPos_;
      for (int c = first_; c <= last && x < left_ + width_; ++c) {
        if (c > first_) {
          s.writeAt(y, x, kColumnSeparator.substr(0, left_ + width_ - x), normal);
          x += kColumnSeparator.size();
        }
        std::string cell = pad(cellText(columns_[c]), columns_[c].width);
        // lastVisible lets in later columns only when they fit whole, so this cuts just a first
        // column wider than the window: 30 wide in a window of 12, it shows 12 characters.
        cell.resize(std::clamp(left_ + width_ - x, 0, static_cast<int>(cell.size())));
        bool highlighted = currentRow && c == column_;
        if (highlighted) cursorCol = x;
        s.writeAt(y, x, cell, highlighted ? s.colour(ColourRole::Enhanced) : normal);
        x += columns_[c].width;
      }
      area_.skip(1);
    }
    area_.goTo(current_);
    s.setCursor(top_ + 2 + (empty() ? 0 : rowPos_), cursorCol);
  }

  // Moves the record pointer; returns false when it could not move at all.
  bool down() {
    if (!step(1)) return false;
    if (rowPos_ < rows_ - 1) {
      ++rowPos_;
    } else {
      // The bar stays on the last row and the window slides by one record. The new top is found by
      // skipping, not by adding 1 to the record number, because the order or a filter may put
      // another record next.
      area_.goTo(topRecord_);
      area_.skip(1);
      topRecord_ = area_.recno();
      area_.goTo(current_);
    }
    return true;
  }
  bool up() {
    if (!step(-1)) return false;
    if (rowPos_ > 0) {
      --rowPos_;
    } else {
      topRecord_ = current_;
    }
    return true;
  }
  // Moves up to a window's height and fails only when no step succeeds: with 17 rows and 5 records
  // left it moves 5 and returns true, and the next call returns false. step does not touch
  // topRecord_, so frame must rebuild the window.
  bool pageDown() {
    int moved = 0;
    while (moved < rows_ && step(1)) ++moved;
    if (moved == 0) return false;
    frame(rowPos_);
    return true;
  }
  bool pageUp() {
    int moved = 0;
    while (moved < rows_ && step(-1)) ++moved;
    if (moved == 0) return false;
    frame(rowPos_);
    return true;
  }
  void first() {
    area_.goTop();
    current_ = area_.recno();
    topRecord_ = current_;
    rowPos_ = 0;
  }
  void last() {
    area_.goBottom();
    current_ = area_.recno();
    frame(rows_ - 1);
  }

  void right() {
    // The window pans right only as far as needed. The loop ends at the latest when first_ reaches
    // column_, since lastVisible is never below first_.
    if (column_ + 1 < static_cast<int>(columns_.size())) {
      ++column_;
      while (column_ > lastVisible()) ++first_;
    }
  }
  void left() {
    if (column_ > 0) --column_;
    if (column_ < first_) first_ = column_;
  }
  void home() { column_ = first_; }
  void end() { column_ = lastVisible(); }
  void firstColumn() { column_ = first_ = 0; }
  void lastColumn() {
    column_ = static_cast<int>(columns_.size()) - 1;
    while (column_ > lastVisible()) ++first_;
  }
  void panLeft() {
    if (first_ == 0) return;
    --first_;
    // A wider column coming in at the left can push the highlighted one out at the right; the
    // highlight then falls back to the last column still shown.
    column_ = std::min(column_, lastVisible());
  }
  void panRight() {
    if (lastVisible() + 1 >= static_cast<int>(columns_.size())) return;
    ++first_;
    column_ = std::max(column_, first_);
  }

  void finish() { area_.goTo(current_); }

  // A click: the bar on the record of the row clicked, and on the column
  // clicked when it is one; nothing on a row that shows no record.
  void clickAt(int row, int col) {
    const int r = row - top_ - 2;
    if (empty() || r < 0 || r >= rows_ || col < left_ || col >= left_ + width_) return;
    area_.goTo(topRecord_);
    int reached = 0;
    // Counts how many records on the clicked row lies; when the records run out first, reached
    // stays short of r and the bar keeps its place.
    while (reached < r) {
      area_.skip(1);
      if (area_.eof()) break;
      ++reached;
    }
    if (reached == r && !area_.eof()) {
      current_ = area_.recno();
      rowPos_ = r;
      int x = left_;
      for (int c = first_; c <= lastVisible(); ++c) {
        if (c > first_) x += static_cast<int>(kColumnSeparator.size());
        // A click on a separator matches no column, so the row changes but the highlighted column
        // stays.
        if (col >= x && col < x + columns_[c].width) column_ = c;
        x += columns_[c].width;
      }
    }
    area_.goTo(current_);
  }

 private:
  // One record forward or back from the current one; false at either end,
  // where the current record stays.
  bool step(int direction) {
    area_.goTo(current_);
    area_.skip(direction);
    if (area_.eof() || (direction < 0 && area_.bof())) {
      area_.goTo(current_);
      return false;
    }
    current_ = area_.recno();
    return true;
  }

  // Puts the current record on `row` (or as near as the start allows) and
  // keeps the window full when the end is near.
  void frame(int row) {
    // Example with 5 rows, 7 records and record 6 wanted on row 1: going back once makes 5 the
    // top, only 3 records fill the window, so the top moves back to 3 and record 6 ends on row 3.
    area_.goTo(current_);
    int back = 0;
    while (back < row) {
      area_.skip(-1);
      if (area_.bof()) break;
      ++back;
    }
    topRecord_ = area_.recno();
    int below = 0;
    area_.goTo(topRecord_);
    while (below < rows_ && !area_.eof()) {
      area_.skip(1);
      ++below;
    }
    area_.goTo(topRecord_);
    while (below < rows_) {
      area_.skip(-1);
      if (area_.bof()) break;
      topRecord_ = area_.recno();
      ++back;
      ++below;
    }
    rowPos_ = back;
    area_.goTo(current_);
  }

  // The first column counts as visible even when it is too wide. With widths 10, 20 and 8 in a
  // window of 40, the sums are 10, 33 and 44, so the second is the last shown.
  int lastVisible() const {
    int used = 0;
    int last = first_;
    for (int c = first_; c < static_cast<int>(columns_.size()); ++c) {
      used += columns_[c].width + (c > first_ ? static_cast<int>(kColumnSeparator.size()) : 0);
      if (used > width_ && c > first_) break;
      last = c;
    }
    return last;
  }

  std::string cellText(const Column& column) {
    Value value = evaluate(*column.expression, where_);
    if (!column.picture.empty()) {
      // Without a TRANSFORM function, or when its result is not text, the plain display form below
      // is used.
      if (const NativeFunction* transform = findFunction("TRANSFORM")) {
        Value args[] = {value, Value::character(column.picture)};
        Value shown = (*transform)(args);
        if (shown.isCharacter()) return shown.text();
      }
    }
    return displayText(value);
  }

  static std::string pad(std::string text, int width) {
    text.resize(width, ' ');
    return text;
  }
  std::string fit(std::string text) const {
    text.resize(width_, ' ');
    return text;
  }

  table::WorkArea& area_;
  int top_, left_, width_, rows_;
  std::vector<Column> columns_;
  std::source_location where_;
  std::uint32_t current_ = 0;    // the highlighted record
  std::uint32_t topRecord_ = 0;  // the record on the first row
  int rowPos_ = 0;               // row of the highlighted record
  int column_ = 0;               // highlighted column
  int first_ = 0;                // leftmost column shown
};

}  // namespace

void DBEDIT(int top, int left, int bottom, int right, const std::vector<std::string>& columns,
            const DbeditHandler& handler, const std::vector<std::string>& pictures,
            const std::vector<std::string>& headings, std::source_location where) {
  table::WorkArea& area = table::Workspace::instance().current();
  std::vector<Column> prepared;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    Column column;
    column.expression = compileExpression(columns[i], where);
    column.heading = i < headings.size() ? headings[i] : columns[i];
    column.picture = i < pictures.size() ? pictures[i] : std::string();
    prepared.push_back(std::move(column));
  }
  // draw reads columns_[first_] without a check, so a browser needs at least one column.
  if (prepared.empty()) return;
  Browser browser(area, top, left, bottom, right, std::move(prepared), where);

  auto ask = [&](int mode) { return handler(mode, browser.column() + 1); };
  for (;;) {
    browser.draw();
    // Keys queued by the program are worked off before the handler hears of an idle moment. A
    // refresh answer draws and asks again before any key is read.
    if (handler && !keyboard().hasTypeAhead()) {
      int reply = ask(browser.empty() ? dbedit::kEmpty : dbedit::kIdle);
      if (reply == dbedit::kAbort) break;
      if (reply == dbedit::kRefresh) continue;
    }
    const KeyEvent input = keyboard().waitInput();
    if (input.isMouse()) {
      browser.clickAt(input.row, input.col);
      continue;
    }
    const int code = input.code;
    bool moved = true;
    // edge holds the mode to report if the move fails; -1 means nothing to report and -2 a key not
    // handled here. With no records, every key counts as -2.
    int edge = -1;
    if (!browser.empty()) {
      switch (code) {
        case key::kDown:
          moved = browser.down();
          edge = dbedit::kHitBottom;
          break;
        case key::kUp:
          moved = browser.up();
          edge = dbedit::kHitTop;
          break;
        case key::kPgDn:
          moved = browser.pageDown();
          edge = dbedit::kHitBottom;
          break;
        case key::kPgUp:
          moved = browser.pageUp();
          edge = dbedit::kHitTop;
          break;
        case key::kCtrlPgUp: browser.first(); break;
        case key::kCtrlPgDn: browser.last(); break;
        case key::kRight: browser.right(); break;
        case key::kLeft: browser.left(); break;
        case key::kHome: browser.home(); break;
        case key::kEnd: browser.end(); break;
        case key::kCtrlHome: browser.firstColumn(); break;
        case key::kCtrlEnd: browser.lastColumn(); break;
        case key::kCtrlLeft: browser.panLeft(); break;
        case key::kCtrlRight: browser.panRight(); break;
        default: edge = -2;
      }
    } else {
      edge = -2;
    }
    if (edge == -2) {
      if (handler) {
        if (ask(dbedit::kException) == dbedit::kAbort) break;
      } else if (code == key::kEnter || code == key::kEsc) {
        break;
      }
    } else if (!moved && edge >= 0 && handler) {
      if (ask(edge) == dbedit::kAbort) break;
    }
  }
  // The caller finds the highlighted record current, whichever way the loop ended.
  browser.finish();
}

}  // namespace tobrix
