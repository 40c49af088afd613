#include "files/dispfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "dos/file_services.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

namespace {

constexpr int kBufferSize = 4096;
constexpr int kLongestLine = 255;
constexpr std::size_t kMostEndingKeys = 25;
constexpr int kReadingBottom = 23;  // the reading window's last row; its key line is below
constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';

// The viewer's own key codes (extended keys get codes of their own, cursor
// keys share theirs with the control letters).
namespace code {
constexpr int kCtrlLeft = 1;   // Ctrl-A
constexpr int kPgDn = 3;       // Ctrl-C
constexpr int kRight = 4;      // Ctrl-D
constexpr int kUp = 5;         // Ctrl-E
constexpr int kCtrlRight = 6;  // Ctrl-F
constexpr int kEnter = 13;
constexpr int kPgUp = 18;  // Ctrl-R
constexpr int kLeft = 19;  // Ctrl-S
constexpr int kDown = 24;  // Ctrl-X
constexpr int kEsc = 27;
constexpr int kCtrlPgUp = 132;
constexpr int kCtrlPgDn = 172;
constexpr int kHome = 210;
constexpr int kEnd = 211;
}  // namespace code

// A key as the viewer sees it: a character's code, or the code its table
// gives an extended key (0 for one it has no code for).
int translateKey(const KeyEvent& event) {
  if (event.scan == 0) return event.code >= 0 && event.code <= 255 ? event.code : 0;
  const int s = event.scan;
  switch (s) {
    case scan::kUp: return code::kUp;
    case scan::kDown: return code::kDown;
    case scan::kLeft: return code::kLeft;
    case scan::kRight: return code::kRight;
    case scan::kPgUp: return code::kPgUp;
    case scan::kPgDn: return code::kPgDn;
    case scan::kHome: return code::kHome;
    case scan::kEnd: return code::kEnd;
    case scan::kIns: return 22;
    case scan::kDel: return 7;
    case scan::kCtrlLeft: return code::kCtrlLeft;
    case scan::kCtrlRight: return code::kCtrlRight;
    case scan::kCtrlHome: return 171;
    case scan::kCtrlEnd: return 170;
    case scan::kCtrlPgUp: return code::kCtrlPgUp;
    case scan::kCtrlPgDn: return code::kCtrlPgDn;
    case scan::kAltMinus: return 130;
    case scan::kAltEquals: return 131;
    default: break;
  }
  if (s >= scan::kF1 && s < scan::kF1 + 9) return 141 + (s - scan::kF1);
  if (s == scan::kF1 + 9) return 140;
  if (s >= scan::kCtrlF1 && s < scan::kCtrlF1 + 10) return 160 + (s - scan::kCtrlF1);
  if (s >= scan::kAltF1 && s < scan::kAltF1 + 9) return 151 + (s - scan::kAltF1);
  if (s == scan::kAltF1 + 9) return 150;
  if (s >= scan::kAlt1 && s < scan::kAlt1 + 8) return 176 + (s - scan::kAlt1);
  if (s == scan::kAlt1 + 8) return 128;  // Alt-9
  if (s == scan::kAlt1 + 9) return 129;  // Alt-0
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (scan::ofLetter(letter) == s) return 184 + (letter - 'A');
  return 0;
}

// A number argument as a screen position or count: absent or not a number
// gives the default, and anything is kept within a 16-bit integer.
int intArg(std::span<const Value> args, std::size_t index, int fallback) {
  if (index >= args.size() || !args[index].isNumeric()) return fallback;
  const double n = args[index].number();
  if (!std::isfinite(n)) return fallback;
  return static_cast<int>(std::clamp(std::trunc(n), -32768.0, 32767.0));
}

// The options with the window kept on the screen and at least one cell in
// size.
struct ViewerSettings : DispfileOptions {
  explicit ViewerSettings(const DispfileOptions& options);

  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
};

// The viewer over one open file. The buffer holds one 4096-byte stretch of
// the file; whole lines in it run from firstLine_ to dataEnd_, each ended
// by a line feed (a carriage return before it is part of the line end), or
// in a file without any line feed by a carriage return alone.
class TextViewer {
 public:
  TextViewer(dos::ReadOnlyFile& file, const ViewerSettings& settings) : file_(file), s_(settings) {}

  int run();

 private:
  // --- the buffer ---
  void fill(std::int64_t position);
  void trim(int knownLineStart);
  void findDataEnd();
  bool reachesEnd() const { return bufferStart_ + valid_ >= size_; }
  bool wholeFileFits() const { return size_ <= kBufferSize; }
  std::int64_t filePosition(int index) const { return bufferStart_ + index; }
  // Fills from `from` (0 when negative) keeping the line that begins at
  // file position `topPosition` as the top line.
  void refillKeepingTop(std::int64_t from, std::int64_t topPosition);

  // --- lines in the buffer ---
  int lineEnd(int start) const;
  int lineStartBefore(int end) const;
  // Just past the last of at most window-height lines from `top`; `lines`
  // gets how many there are.
  int windowEnd(int top, int* lines = nullptr) const;
  void fitWindow();

  // --- moving ---
  void lineDown();
  void lineUp();
  void scrollDown();
  void scrollUp();
  void goToStart();
  // The window on the first lines of the file, the bar on the top row;
  // `refill` reads the buffer from the file's start first.
  void showFromStart(bool refill);
  void goToEnd();
  void sideways(int column);

  // --- drawing ---
  void draw();
  void paintRow(int row, std::uint8_t attribute);
  void paintWindow();

  bool endsViewer(int key) const;
  // The byte that ends lines in this file.
  char findLineEnd();

  dos::ReadOnlyFile& file_;
  const ViewerSettings s_;
  std::int64_t size_ = 0;  // bytes in the file
  std::array<char, kBufferSize> buffer_{};
  std::int64_t bufferStart_ = 0;  // file position of buffer_[0]
  int valid_ = 0;                 // bytes read into the buffer
  int firstLine_ = 0;             // first whole line in the buffer
  int dataEnd_ = 0;               // just past the last whole line
  int top_ = 0;                   // the window's top line
  int bottomEnd_ = 0;             // just past the window's bottom line
  int barRow_ = 0;                // screen row of the highlight bar
  int firstColumn_ = 1;           // first visible column, from 1
  std::array<char, kLongestLine> lineBuffer_{};
  bool redraw_ = true;
  char lineEnd_ = kLineFeed;
};

void TextViewer::fill(std::int64_t position) {
  // A seek that fails counts as a move to the start, a failed read as none.
  std::int64_t at = file_.seek(position, dos::ReadOnlyFile::Origin::Start);
  if (at < 0) at = 0;
  std::size_t got = file_.read(buffer_.data(), kBufferSize);
  if (got < kBufferSize && size_ > kBufferSize) {
    // Near the end: take the last full buffer of the file instead.
    at = file_.seek(-kBufferSize, dos::ReadOnlyFile::Origin::End);
    if (at < 0) at = 0;
    got = file_.read(buffer_.data(), kBufferSize);
  }
  bufferStart_ = at;
  valid_ = static_cast<int>(got);
}

// The partial line that began before the buffer is dropped, unless an
// index known to begin a line (`knownLineStart`, -1 for none) comes first.
// A buffer without any line end lies inside one long line, which then shows
// in pieces of what the buffer holds.
void TextViewer::trim(int knownLineStart) {
  firstLine_ = 0;
  if (bufferStart_ != 0) {
    const char* begin = buffer_.data();
    const char* lf = std::find(begin, begin + valid_, lineEnd_);
    firstLine_ = lf == begin + valid_ ? 0 : static_cast<int>(lf - begin) + 1;
  }
  if (knownLineStart >= 0 && knownLineStart <= firstLine_) firstLine_ = knownLineStart;
  findDataEnd();
}

void TextViewer::findDataEnd() {
  dataEnd_ = firstLine_;
  for (int i = valid_ - 1; i >= firstLine_; --i) {
    if (buffer_[i] == lineEnd_) {
      dataEnd_ = i + 1;
      return;
    }
  }
  // No line end after the first line: a full buffer inside a long line is
  // one piece of it; the unended text at the end of the file stays hidden.
  if (valid_ == kBufferSize && !reachesEnd()) dataEnd_ = valid_;
}

void TextViewer::refillKeepingTop(std::int64_t from, std::int64_t topPosition) {
  fill(std::max<std::int64_t>(from, 0));
  top_ = static_cast<int>(std::clamp<std::int64_t>(topPosition - bufferStart_, 0, valid_));
  trim(top_);
}

int TextViewer::lineEnd(int start) const {
  const char* begin = buffer_.data();
  const char* lf = std::find(begin + start, begin + dataEnd_, lineEnd_);
  return lf == begin + dataEnd_ ? dataEnd_ : static_cast<int>(lf - begin) + 1;
}

// The start of the line that ends just before `end`; never before the
// first whole line.
int TextViewer::lineStartBefore(int end) const {
  int i = end - 1;
  if (i >= firstLine_ && buffer_[i] == lineEnd_) --i;
  while (i >= firstLine_ && buffer_[i] != lineEnd_) --i;
  return std::max(i + 1, firstLine_);
}

int TextViewer::windowEnd(int top, int* lines) const {
  int end = top;
  int count = 0;
  for (; count < s_.height() && end < dataEnd_; ++count) end = lineEnd(end);
  if (lines) *lines = count;
  return end;
}

void TextViewer::fitWindow() {
  int lines = 0;
  bottomEnd_ = windowEnd(top_, &lines);
  if (lines == s_.height()) return;
  // Too few lines left: pull back so that the last line is on the bottom row.
  int top = dataEnd_;
  for (int back = 0; back < s_.height() && top > firstLine_; ++back) top = lineStartBefore(top);
  top_ = top;
  bottomEnd_ = dataEnd_;
}

void TextViewer::scrollDown() {
  redraw_ = true;
  if (bottomEnd_ < dataEnd_) {
    top_ = lineEnd(top_);
    bottomEnd_ = windowEnd(top_);
    return;
  }
  if (reachesEnd() || wholeFileFits()) return;
  std::int64_t topPosition = filePosition(top_);
  // When the window's lines fill the whole buffer, filling again from the
  // top line would read the same bytes: step past the top line instead.
  if (top_ == 0) topPosition = filePosition(lineEnd(top_));
  refillKeepingTop(topPosition, topPosition);
  fitWindow();
}

void TextViewer::scrollUp() {
  redraw_ = true;
  if (top_ > firstLine_) {
    top_ = lineStartBefore(top_);
    bottomEnd_ = windowEnd(top_);
    return;
  }
  if (filePosition(firstLine_) == 0 || wholeFileFits()) return;
  const std::int64_t topPosition = filePosition(top_);
  std::int64_t from = bufferStart_ - kBufferSize / 2;
  // After a long first partial line, going back half a buffer from its
  // start would leave the top line outside the buffer.
  if (topPosition - from > kBufferSize * 3 / 4) from = topPosition - kBufferSize / 2;
  refillKeepingTop(from, topPosition);
  // Nothing whole before the top line: the stretch before it is a piece of
  // one long line.
  if (firstLine_ >= top_ && top_ > 0) {
    firstLine_ = 0;
    findDataEnd();
  }
  fitWindow();
}

void TextViewer::lineDown() {
  if (s_.noBar) barRow_ = s_.bottom;
  if (barRow_ < s_.bottom) {
    ++barRow_;
  } else {
    scrollDown();
  }
}

void TextViewer::lineUp() {
  if (s_.noBar) barRow_ = s_.top;
  if (barRow_ > s_.top) {
    --barRow_;
  } else {
    scrollUp();
  }
}

void TextViewer::showFromStart(bool refill) {
  if (refill) {
    fill(0);
    trim(0);
  }
  top_ = firstLine_;
  barRow_ = s_.top;
  firstColumn_ = 1;
  fitWindow();
}

void TextViewer::goToStart() {
  showFromStart(bufferStart_ != 0);
  redraw_ = true;
}

void TextViewer::goToEnd() {
  if (!reachesEnd() && !wholeFileFits()) {
    fill(size_);  // yields the last buffer of the file
    trim(-1);
  }
  top_ = dataEnd_ > firstLine_ ? lineStartBefore(dataEnd_) : firstLine_;
  fitWindow();
  barRow_ = s_.bottom;
  firstColumn_ = 1;
  redraw_ = true;
}

void TextViewer::sideways(int column) {
  const int rightmost = std::max(s_.lineLength - s_.width(), 1);
  firstColumn_ = std::clamp(column, 1, rightmost);
  redraw_ = true;
}

void TextViewer::draw() {
  redraw_ = false;
  Screen& screen = tobrix::screen();
  int at = top_;
  for (int r = 0; r < s_.height(); ++r) {
    int length = 0;
    if (at < dataEnd_) {
      const int end = lineEnd(at);
      int textEnd = end;
      if (textEnd > at && buffer_[textEnd - 1] == lineEnd_) --textEnd;
      if (textEnd > at && buffer_[textEnd - 1] == kReturn) --textEnd;
      length = std::min(textEnd - at, s_.lineLength);
      std::copy_n(buffer_.data() + at, length, lineBuffer_.data());
      at = end;
    }
    std::fill(lineBuffer_.begin() + length, lineBuffer_.begin() + s_.lineLength, ' ');
    for (int c = 0; c < s_.width(); ++c) {
      const int index = firstColumn_ - 1 + c;
      const char ch = index < s_.lineLength ? lineBuffer_[index] : ' ';
      screen.putChar(s_.top + r, s_.left + c, static_cast<std::uint8_t>(ch));
    }
  }
}

void TextViewer::paintRow(int row, std::uint8_t attribute) {
  for (int c = s_.left; c <= s_.right; ++c) screen().putAttribute(row, c, attribute);
}

void TextViewer::paintWindow() {
  for (int r = s_.top; r <= s_.bottom; ++r) paintRow(r, s_.textAttribute);
}

bool TextViewer::endsViewer(int key) const {
  if (key == code::kEnter || key == code::kEsc) return true;
  // Keys without a code of their own (0) are ignored rather than ending.
  return key != 0 && s_.endingKeys.find(static_cast<char>(key)) != std::string::npos;
}

// Line feeds end lines; only a file that holds none at all (an old Mac
// text) has its lines ended by carriage returns. The search stops at the
// first line feed, which ordinary text has in its first buffer.
char TextViewer::findLineEnd() {
  bool sawReturn = false;
  file_.seek(0, dos::ReadOnlyFile::Origin::Start);
  for (;;) {
    const std::size_t got = file_.read(buffer_.data(), kBufferSize);
    if (got == 0) break;
    const auto end = buffer_.begin() + static_cast<std::ptrdiff_t>(got);
    if (std::find(buffer_.begin(), end, kLineFeed) != end) return kLineFeed;
    sawReturn = sawReturn || std::find(buffer_.begin(), end, kReturn) != end;
  }
  return sawReturn ? kReturn : kLineFeed;
}

int TextViewer::run() {
  size_ = std::max<std::int64_t>(file_.seek(0, dos::ReadOnlyFile::Origin::End), 0);
  lineEnd_ = findLineEnd();
  file_.seek(0, dos::ReadOnlyFile::Origin::Start);
  showFromStart(true);
  for (int i = 1; i < s_.barLine; ++i) lineDown();
  paintWindow();

  for (;;) {
    if (redraw_) draw();
    if (!s_.noBar) paintRow(barRow_, s_.barAttribute);
    screen().setCursor(barRow_, s_.left);
    // The wheel scrolls as the Up and Down keys do; a click does nothing.
    const KeyEvent input = keyboard().waitInput();
    if (input.isMouse()) continue;
    const int key = translateKey(input);
    if (!s_.noBar) paintRow(barRow_, s_.textAttribute);
    switch (key) {
      case code::kUp: lineUp(); break;
      case code::kDown: lineDown(); break;
      case code::kPgUp:
        for (int i = 0; i < s_.height(); ++i) scrollUp();
        break;
      case code::kPgDn:
        for (int i = 0; i < s_.height(); ++i) scrollDown();
        break;
      case code::kLeft: sideways(firstColumn_ - s_.step); break;
      case code::kRight: sideways(firstColumn_ + s_.step); break;
      case code::kCtrlLeft: sideways(firstColumn_ - 16); break;
      case code::kCtrlRight: sideways(firstColumn_ + 16); break;
      case code::kHome: sideways(1); break;
      case code::kEnd: sideways(s_.lineLength - s_.width()); break;
      case code::kCtrlPgUp: goToStart(); break;
      case code::kCtrlPgDn: goToEnd(); break;
      default:
        if (endsViewer(key)) return key;
    }
  }
}

// The callers always pass a sound window; one off the screen is brought
// back onto it.
ViewerSettings::ViewerSettings(const DispfileOptions& options) : DispfileOptions(options) {
  top = std::clamp(top, 0, Screen::kRows - 1);
  left = std::clamp(left, 0, Screen::kCols - 1);
  bottom = std::clamp(bottom, top, Screen::kRows - 1);
  right = std::clamp(right, left, Screen::kCols - 1);
  if (endingKeys.size() > kMostEndingKeys) endingKeys.resize(kMostEndingKeys);
  lineLength = std::clamp(lineLength, 1, kLongestLine);
}

DispfileOptions optionsOf(std::span<const Value> args) {
  DispfileOptions o;
  o.top = intArg(args, 1, 0);
  o.left = intArg(args, 2, 0);
  o.bottom = intArg(args, 3, Screen::kRows - 1);
  o.right = intArg(args, 4, Screen::kCols - 1);
  o.barLine = intArg(args, 5, 1);
  o.textAttribute = static_cast<std::uint8_t>(intArg(args, 6, 0x07));
  o.barAttribute = static_cast<std::uint8_t>(intArg(args, 7, 0x70));
  if (args.size() > 8 && args[8].isCharacter()) o.endingKeys = args[8].text();
  o.noBar = args.size() > 9 && args[9].isLogical() && args[9].flag();
  o.step = intArg(args, 10, 1);
  o.lineLength = intArg(args, 11, kLongestLine);
  return o;
}

}  // namespace

DispfileOptions readingOptions() {
  DispfileOptions o;
  o.bottom = terminal().shortOfRows() ? kReadingBottom - 1 : kReadingBottom;
  o.textAttribute = 0x17;
  o.barAttribute = 0x1F;
  o.endingKeys = "\x1b";
  o.step = 5;
  o.lineLength = 90;
  return o;
}

void writeReadingKeyLine(int col, std::string_view text) {
  screen().writeAt(kReadingBottom + 1, col, text);
  screen().setRowGivingWay(kReadingBottom);
}

std::string DISPFILE(std::string_view name, const DispfileOptions& options) {
  dos::ReadOnlyFile file;
  if (!file.open(name)) return "";
  std::string key = DISPFILE(file, options);
  file.close();
  return key;
}

std::string DISPFILE(dos::ReadOnlyFile& file, const DispfileOptions& options) {
  if (!file.isOpen()) return "";
  TextViewer viewer(file, ViewerSettings(options));
  const int key = viewer.run();
  return std::string(1, static_cast<char>(key));
}

Value DISPFILE(std::span<const Value> args) {
  if (args.empty() || !args[0].isCharacter()) return Value::character("");
  return Value::character(DISPFILE(args[0].text(), optionsOf(args)));
}

}  // namespace tobrix
