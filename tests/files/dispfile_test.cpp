#include "files/dispfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/recording_terminal.h"
#include "host/temp_tree.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/terminals/headless_terminal.h"

namespace tobrix {
namespace {

using host::testing::TempTree;

constexpr std::uint8_t kText = 23;
constexpr std::uint8_t kBar = 31;

// "LINE 00001" padded to 30 characters, CR LF: 32 bytes a line.
std::string numberedLines(int count, const std::string& end = "\r\n") {
  std::string text;
  char line[40];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "LINE %05d%20s", i, "");
    text += line + end;
  }
  return text;
}

// The line number a row shows, 0 for a row that shows none.
int lineOn(const ScreenImage& image, int row) {
  std::string text = imageLine(image, row);
  if (!text.starts_with("LINE ")) return 0;
  return std::stoi(text.substr(5, 5));
}

struct Options {
  int top = 0, left = 0, bottom = 23, right = 79;
  int barLine = 1;
  std::string endingKeys = "\x1b";
  bool noBar = false;
  int step = 5;
  int lineLength = 90;
};

class DispfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term = &useRecordingTerminal();
    screen().setColours(ColourSettings{});
    screen().clear();
    keyboard().flush();
    tree.cd(".");
  }

  Value view(const std::string& name, const Options& o = {}) {
    std::vector<Value> args = {
        Value::character(name),   Value::numeric(o.top),   Value::numeric(o.left),
        Value::numeric(o.bottom), Value::numeric(o.right), Value::numeric(o.barLine),
        Value::numeric(kText),    Value::numeric(kBar),    Value::character(o.endingKeys),
        Value::logical(o.noBar),  Value::numeric(o.step),  Value::numeric(o.lineLength)};
    return DISPFILE(args);
  }
  void keys(std::initializer_list<int> codes) { term->queueKeys(codes); }
  void extended(int scanCode, int times = 1) {
    for (int i = 0; i < times; ++i) term->queueEvent(extendedKey(scanCode));
  }
  const ScreenImage& last() const { return term->shots.back(); }
  std::string row(int r) const { return imageLine(last(), r); }
  std::uint8_t attr(int r, int c) const { return last().cells[r * 80 + c].attribute; }
  int barRow() const {
    for (int r = 0; r < 25; ++r)
      if (attr(r, 0) == kBar) return r;
    return -1;
  }

  TempTree tree;
  RecordingTerminal* term = nullptr;
};

TEST_F(DispfileTest, ShortFileShowsItsLinesHidesTheUnendedOneAndStaysInsideTheWindow) {
  tree.file("SHORT.TXT", "first\r\nsecond\tTAB\r\nthird\r\nno end");
  screen().writeAt(24, 12, "Press <Esc> to quit reading");
  extended(scan::kDown, 5);
  extended(scan::kPgDn);
  keys({key::kEsc});
  EXPECT_EQ(view("short.txt").text(), "\x1b");

  EXPECT_EQ(row(0).substr(0, 6), "first ");
  EXPECT_EQ(last().cells[1 * 80 + 6].ch, '\t');  // a tab is one cell, as it is
  EXPECT_EQ(row(2).substr(0, 6), "third ");
  EXPECT_EQ(row(3), std::string(80, ' '));  // "no end" has no line end
  EXPECT_EQ(barRow(), 5);                   // the bar went over the blank rows
  EXPECT_EQ(attr(0, 0), kText);
  EXPECT_EQ(attr(23, 79), kText);
  EXPECT_EQ(row(24).substr(12, 27), "Press <Esc> to quit reading");
  EXPECT_EQ(attr(24, 12), 0x07);
  // The text never moved: one drawing for all those keys.
  for (const ScreenImage& shot : term->shots) EXPECT_EQ(imageLine(shot, 0).substr(0, 5), "first");
}

TEST_F(DispfileTest, MissingFileGivesEmptyStringAndLeavesTheScreen) {
  screen().writeAt(3, 3, "kept");
  keys({key::kEsc});
  EXPECT_EQ(view("NOSUCH.TXT").text(), "");
  EXPECT_EQ(screen().rowText(3, 3, 4), "kept");
  EXPECT_EQ(screen().cell(0, 0).attribute, 0x07);
  EXPECT_EQ(term->keysLeft(), 1u);
  tree.dir("ADIR");
  EXPECT_EQ(view("ADIR").text(), "");  // a directory is no file
}

TEST_F(DispfileTest, EndingKeys) {
  tree.file("A.TXT", "a\r\n");
  struct Case {
    std::string endingKeys;
    std::vector<KeyEvent> pressed;
    std::string result;
  };
  const Case cases[] = {
      {"\x1b", {charKey(27)}, "\x1b"},
      {"\x1b", {charKey(13)}, "\r"},
      {"Q", {charKey('x'), charKey('Q')}, "Q"},
      // Shift-F1 has no code of its own and is ignored; so is q for "Q".
      {"Q", {extendedKey(scan::kShiftF1), charKey('q'), charKey(27)}, "\x1b"},
      // F1 gives 141, Alt-X 207: both can be ending keys.
      {"\x8d\xcf", {extendedKey(scan::kF1)}, "\x8d"},
      {"\x8d\xcf", {extendedKey(scan::ofLetter('X'))}, "\xcf"},
  };
  for (const Case& c : cases) {
    for (const KeyEvent& e : c.pressed) term->queueEvent(e);
    Options o;
    o.endingKeys = c.endingKeys;
    EXPECT_EQ(view("A.TXT", o).text(), c.result) << c.result;
    EXPECT_EQ(term->keysLeft(), 0u);
  }
}

TEST_F(DispfileTest, DownWalksSeveralBuffersReReadingOnceAtEachEdge) {
  tree.file("LONG.TXT", numberedLines(1000));  // 32,000 bytes, eight buffers
  Options o;
  o.bottom = 4;  // five rows
  extended(scan::kDown, 1100);
  extended(scan::kUp, 1100);
  keys({key::kEsc});
  view("LONG.TXT", o);

  const auto& shots = term->shots;
  int stalls = 0;
  int previous = lineOn(shots[0], 0);
  EXPECT_EQ(previous, 1);
  bool down = true;
  for (std::size_t i = 1; i < shots.size(); ++i) {
    const int top = lineOn(shots[i], 0);
    if (i == 1101) down = false;
    const int moved = down ? top - previous : previous - top;
    ASSERT_TRUE(moved == 0 || moved == 1) << "key " << i << ": " << previous << " -> " << top;
    // Away from the ends, a key that does not move the text re-read the
    // buffer, and the next one moves it.
    const bool atEnd = down ? top == 996 : top == 1;
    const bool barMoves = down ? i <= 4 : i >= 1101 && i <= 1104;
    if (moved == 0 && !atEnd && !barMoves) {
      ++stalls;
      ASSERT_NE(lineOn(shots[i + 1], 0), top) << "two keys in a row did not move, key " << i;
    }
    previous = top;
    if (i == 1100) {
      EXPECT_EQ(top, 996);
    }
  }
  EXPECT_EQ(previous, 1);
  EXPECT_GE(stalls, 14);  // 32,000 bytes: at least seven edges each way
  EXPECT_LE(stalls, 30);
  EXPECT_EQ(lineOn(shots[1100], 4), 1000);
}

TEST_F(DispfileTest, PageKeysAndTheJumpsToBothEnds) {
  tree.file("LONG.TXT", numberedLines(1000));
  extended(scan::kPgDn);
  extended(scan::kPgDn, 10);
  extended(scan::kCtrlPgDn);
  extended(scan::kPgUp);
  extended(scan::kCtrlPgUp);
  keys({key::kEsc});
  view("LONG.TXT");
  const auto& shots = term->shots;
  EXPECT_EQ(lineOn(shots[1], 0), 25);  // the window height, 24 lines
  for (int i = 2; i <= 11; ++i) {
    const int moved = lineOn(shots[i], 0) - lineOn(shots[i - 1], 0);
    EXPECT_TRUE(moved == 24 || moved == 23) << "PgDn " << i << " moved " << moved;
  }
  // Ctrl-PgDn: the last line on the bottom row, the bar on it.
  EXPECT_EQ(lineOn(shots[12], 23), 1000);
  EXPECT_EQ(lineOn(shots[12], 0), 977);
  EXPECT_EQ(shots[12].cells[23 * 80].attribute, kBar);
  EXPECT_EQ(lineOn(shots[13], 0), 977 - 24);
  // Ctrl-PgUp: the first line on the top row with the bar.
  EXPECT_EQ(lineOn(last(), 0), 1);
  EXPECT_EQ(barRow(), 0);
}

TEST_F(DispfileTest, EndOfFileWhateverTheSizeAroundOneBuffer) {
  // 127 lines of 32 bytes are 4,064; the last line makes the file end just
  // before, at and just after the buffer's size.
  for (int lastLength : {30, 31, 32, 33}) {
    std::string text = numberedLines(127) + "LAST" + std::string(lastLength - 4, '-') + "\r\n";
    tree.file("EDGE.TXT", text);
    extended(scan::kCtrlPgDn);
    keys({key::kEsc});
    view("EDGE.TXT");
    EXPECT_EQ(row(23).substr(0, 4), "LAST") << text.size() << " bytes";
    EXPECT_EQ(lineOn(last(), 22), 127) << text.size() << " bytes";
  }
}

TEST_F(DispfileTest, SidewaysStopsAtLineLengthLessWidth) {
  std::string line;
  for (int i = 0; i < 120; ++i) line += static_cast<char>('!' + i % 90);
  tree.file("WIDE.TXT", line + "\r\n");
  const std::string shown = line.substr(0, 90) + std::string(30, ' ');  // 90 of 120 kept
  struct Step {
    int scanCode;
    int column;
  };
  const Step steps[] = {{scan::kRight, 6},      {scan::kRight, 10},  {scan::kRight, 10},
                        {scan::kLeft, 5},       {scan::kEnd, 10},    {scan::kHome, 1},
                        {scan::kCtrlRight, 10}, {scan::kCtrlLeft, 1}};
  for (const Step& s : steps) extended(s.scanCode);
  keys({key::kEsc});
  view("WIDE.TXT");
  const auto& shots = term->shots;
  EXPECT_EQ(imageLine(shots[0], 0), shown.substr(0, 80));
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(imageLine(shots[i + 1], 0), shown.substr(steps[i].column - 1, 80)) << i;
}

TEST_F(DispfileTest, EmptyFirstLineComesBackAndNoBarScrollsAtOnce) {
  tree.file("GAP.TXT", "\r\n" + numberedLines(30));
  Options o;
  o.noBar = true;
  extended(scan::kDown, 3);
  extended(scan::kUp, 3);
  keys({key::kEsc});
  view("GAP.TXT", o);
  const auto& shots = term->shots;
  EXPECT_EQ(imageLine(shots[0], 0), std::string(80, ' '));
  EXPECT_EQ(lineOn(shots[1], 0), 1);  // Down scrolled at once
  EXPECT_EQ(lineOn(shots[3], 0), 3);
  EXPECT_EQ(lineOn(shots[4], 0), 2);
  EXPECT_EQ(imageLine(shots[6], 0), std::string(80, ' '));
  EXPECT_EQ(lineOn(shots[6], 1), 1);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(attr(r, 0), kText) << r;  // no bar anywhere
}

TEST_F(DispfileTest, UnixLinesAndALineLongerThanTheBuffer) {
  tree.file("UNIX.TXT", numberedLines(40, "\n"));
  extended(scan::kCtrlPgDn);
  keys({key::kEsc});
  view("UNIX.TXT");
  EXPECT_EQ(lineOn(term->shots[0], 1), 2);
  EXPECT_EQ(lineOn(last(), 23), 40);

  // A 10,000-byte line between short ones shows in pieces, and the walk
  // through it ends in both directions.
  tree.file("HUGE.TXT", numberedLines(3) + std::string(10000, 'x') + "\r\n" + numberedLines(30));
  Options o;
  o.bottom = 4;
  extended(scan::kDown, 60);
  extended(scan::kUp, 60);
  keys({key::kEsc});
  term->shots.clear();
  view("HUGE.TXT", o);
  bool sawEnd = false;
  for (const ScreenImage& shot : term->shots) sawEnd = sawEnd || lineOn(shot, 4) == 30;
  EXPECT_TRUE(sawEnd);
  EXPECT_EQ(lineOn(last(), 0), 1);
}

}  // namespace
}  // namespace tobrix
