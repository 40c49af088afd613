/*
 * Writes a small DBF file to a temporary directory, opens it in the shared workspace and runs
 * DBEDIT over queued keys and mouse events. Afterwards it reads back the record pointer, the last
 * key, and the text and attributes on the screen. A test calls makeTable first, then positions the
 * record and queues its input, and only then browses, because DBEDIT starts at the current record
 * and leaves the highlighted one current.
 */
#include "runtime/screen/dbedit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/dbf_writer.h"
#include "screen_fixture.h"

namespace tobrix {
namespace {

using table::Workspace;

// A small catalogue: TYPE C10, NAME C12, RELDATE D8, FILESIZE N8.
class DbeditTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The process id and test name keep tests that run at the same time from sharing one CAT.DBF.
    dir_ = std::filesystem::temp_directory_path() /
           ("tobrix_dbedit_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The workspace outlives the fixture, so tables are closed here, before their files are
    // deleted, and do not stay open for the next test.
    Workspace::instance().closeAll();
    std::filesystem::remove_all(dir_);
  }

  void makeTable(int records) {
    std::string path = (dir_ / "CAT.DBF").string();
    {
      // The inner block ends the writer's life before use() opens the same path.
      table::DbfWriter writer(path, {{"TYPE", 'C', 10, 0},
                                     {"NAME", 'C', 12, 0},
                                     {"RELDATE", 'D', 8, 0},
                                     {"FILESIZE", 'N', 8, 0}});
      for (int i = 1; i <= records; ++i) {
        writer.set(0, "T" + std::to_string(i));
        writer.set(1, "Name" + std::to_string(i));
        // The record number becomes the day of January 1996, zero-padded to two digits: record 2
        // gives 19960102, shown as 01/02/96. Numbers above 31 would not make a date.
        writer.set(2, "199601" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        // Record 1 gets size 0 for the test of how zero is shown; record 2 gets 2000, record 3
        // gets 3000.
        writer.setNumber(3, i == 1 ? 0 : i * 1000);
        writer.add();
      }
      writer.finish();
    }
    Workspace::instance().select(1);
    Workspace::instance().use(path, "KORVEN");
  }

  void browse(int top, int left, int bottom, int right) {
    // A column is as wide as the longer of its heading and its data, so TYPE takes 12 columns for
    // its heading though the field has 10. With three columns for each separator, the cells start
    // at 0, 15, 30 and 41. There is no handler, so Enter or Esc must be queued to end the browse.
    DBEDIT(top, left, bottom, right, {"type", "name", "reldate", "filesize"}, nullptr, {},
           {"Product Type", "Product Name", "Date", "Size"});
  }
  std::uint32_t recno() { return Workspace::instance().current().recno(); }

  std::filesystem::path dir_;
};

// The line-drawing glyphs take more than one byte each, so the std::string fill constructor cannot
// repeat them.
std::string rep(const char* glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

TEST_F(DbeditTest, DrawsHeadingsSeparatorAndRowsFromTheCurrentRecord) {
  makeTable(3);
  screen().setColour("w/b");
  // Browsing starts on record 2, which must appear on the first data row even though record 1
  // comes before it.
  Workspace::instance().current().skip(1);
  term->queueKeys({key::kEnter});
  browse(1, 0, 22, 79);
  EXPECT_EQ(recno(), 2u);
  EXPECT_EQ(LASTKEY(), key::kEnter);
  EXPECT_EQ(row(1), "Product Type │ Product Name │ Date     │ Size    " + std::string(31, ' '));
  // The crossings sit under the heading bars at columns 13, 28 and 39. The rule is 49 columns
  // long, and the other 31 of the 80 stay blank.
  EXPECT_EQ(row(2), rep("═", 13) + "╤" + rep("═", 14) + "╤" + rep("═", 10) + "╤" + rep("═", 9) +
                        std::string(31, ' '));
  EXPECT_EQ(text(3, 0, 49), "T2           │ Name2        │ 01/02/96 │     2000");
  EXPECT_EQ(text(4, 0, 49), "T3           │ Name3        │ 01/03/96 │     3000");
  EXPECT_EQ(row(5), std::string(80, ' '));
  EXPECT_EQ(attr(3, 0), 0x70);  // the current cell
  // The highlight fills the whole cell, columns 0 to 11, and not just the text T2.
  EXPECT_EQ(attr(3, 11), 0x70);
  EXPECT_EQ(attr(3, 12), 0x17);  // the separator and the other cells
  EXPECT_EQ(attr(3, 15), 0x17);
  EXPECT_EQ(attr(4, 0), 0x17);
  EXPECT_EQ(attr(1, 0), 0x17);
}

TEST_F(DbeditTest, ZeroSizeIsShownRightAligned) {
  makeTable(2);
  term->queueKeys({key::kEsc});
  browse(1, 0, 22, 79);
  // The size cell starts at column 41 and is 8 wide, so the zero stands in its last position.
  EXPECT_EQ(text(3, 41, 8), "       0");
  EXPECT_EQ(LASTKEY(), key::kEsc);
  EXPECT_EQ(recno(), 1u);
}

TEST_F(DbeditTest, RecordKeysMoveTheHighlightAndScroll) {
  makeTable(10);
  struct Case {
    std::vector<int> keys;
    std::uint32_t record;  // highlighted at the end
    const char* firstRow;  // TYPE on the window's first data row
    int highlightRow;      // screen row of the highlight
  } cases[] = {
      {{key::kDown, key::kDown}, 3, "T1", 5},
      {{key::kUp}, 1, "T1", 3},  // above the first: stays
      {{key::kDown, key::kDown, key::kDown, key::kDown}, 5, "T3", 5},
      {{key::kDown, key::kDown, key::kDown, key::kUp, key::kUp, key::kUp}, 1, "T1", 3},
      {{key::kPgDn}, 4, "T4", 3},
      {{key::kPgDn, key::kPgDn, key::kPgDn, key::kPgDn}, 10, "T8", 5},
      {{key::kCtrlPgDn}, 10, "T8", 5},
      {{key::kCtrlPgDn, key::kDown}, 10, "T8", 5},  // below the last: stays
      {{key::kCtrlPgDn, key::kPgUp}, 7, "T5", 5},
      {{key::kCtrlPgDn, key::kCtrlPgUp}, 1, "T1", 3},
      {{key::kDown, key::kPgUp}, 1, "T1", 3},
  };
  // Rows 3 to 5 hold the records. PgDn from record 1 moves the window and the highlight by three,
  // to T4 on row 3. Four of them stop at record 10 with the window still full, T8 to T10. PgUp
  // from there goes to record 7 and keeps the highlight on the bottom row, so T5 is on top.
  for (const auto& c : cases) {
    // The previous case left the pointer on its last record, and browsing starts from wherever it
    // stands.
    Workspace::instance().current().goTop();
    for (int k : c.keys) term->queueKeys({k});
    term->queueKeys({key::kEnter});
    browse(1, 0, 5, 79);  // three rows of records
    EXPECT_EQ(recno(), c.record) << c.keys.size();
    EXPECT_EQ(text(3, 0, 3), std::string(c.firstRow) + " ") << c.keys.size();
    EXPECT_EQ(attr(c.highlightRow, 0), 0x70) << c.keys.size();
  }
}

TEST_F(DbeditTest, TheWheelStepsThreeRecordsAndAClickPicksTheCell) {
  makeTable(10);
  const KeyEvent down = mouseEvent(MouseAction::WheelDown, 4, 4);
  const KeyEvent up = mouseEvent(MouseAction::WheelUp, 4, 4);
  struct Case {
    std::vector<KeyEvent> events;
    std::uint32_t record;
    const char* firstRow;
    int highlightRow, highlightCol;
  } cases[] = {
      {{down}, 4, "T2", 5, 0},
      {{down, down, down, down}, 10, "T8", 5, 0},
      {{down, down, up}, 4, "T4", 3, 0},
      {{mouseEvent(MouseAction::Click, 4, 20)}, 2, "T1", 4, 15},  // the name column
      {{mouseEvent(MouseAction::Click, 5, 79)}, 3, "T1", 5, 0},   // past the columns: the row
      {{mouseEvent(MouseAction::Click, 2, 20)}, 1, "T1", 3, 0},   // the headings' line
      {{mouseEvent(MouseAction::Click, 6, 20)}, 1, "T1", 3, 0},   // below the window
  };
  // Unlike PgDn, a wheel step scrolls only as far as needed: from record 1 it reaches record 4 on
  // the bottom row, with T2 on top. Two steps down show T5 to T7, and one back up puts record 4 on
  // the top row. A click on row 4, column 20 takes the second record and the name cell, which
  // starts at column 15.
  for (const auto& c : cases) {
    Workspace::instance().current().goTop();
    for (const KeyEvent& e : c.events) term->queueEvent(e);
    term->queueKeys({key::kEnter});
    browse(1, 0, 5, 79);
    EXPECT_EQ(recno(), c.record) << c.events.size();
    EXPECT_EQ(text(3, 0, 3), std::string(c.firstRow) + " ") << c.events.size();
    EXPECT_EQ(attr(c.highlightRow, c.highlightCol), 0x70) << c.events.size();
  }
  // Rows past the last record take no click.
  makeTable(2);
  // Two records fill rows 3 and 4, so row 5 is inside the window but has no record, and the
  // highlight stays on record 1.
  term->queueEvent(mouseEvent(MouseAction::Click, 5, 0));
  term->queueKeys({key::kEnter});
  browse(1, 0, 5, 79);
  EXPECT_EQ(recno(), 1u);
}

TEST_F(DbeditTest, ColumnKeysAndPanningWhenColumnsDoNotFit) {
  makeTable(2);
  // 30 columns hold "Product Type │ Product Name" (27) but not the date too.
  struct Case {
    std::vector<int> keys;
    const char* heading;  // the window's heading row
    int highlightCol;
  } cases[] = {
      {{}, "Product Type │ Product Name   ", 0},
      {{key::kRight}, "Product Type │ Product Name   ", 15},
      {{key::kRight, key::kRight}, "Product Name │ Date           ", 15},
      {{key::kCtrlEnd}, "Date     │ Size               ", 11},
      {{key::kCtrlEnd, key::kHome}, "Date     │ Size               ", 0},
      {{key::kCtrlEnd, key::kCtrlHome}, "Product Type │ Product Name   ", 0},
      {{key::kEnd}, "Product Type │ Product Name   ", 15},
      {{key::kCtrlRight}, "Product Name │ Date           ", 0},
      {{key::kCtrlRight, key::kCtrlRight, key::kCtrlRight}, "Date     │ Size               ", 0},
      {{key::kCtrlRight, key::kCtrlLeft}, "Product Type │ Product Name   ", 15},
      {{key::kLeft}, "Product Type │ Product Name   ", 0},
  };
  // A second Right reaches the date, so the window pans until it fits: name and date take 23
  // columns, with the date at 15. Ctrl-End shows date and size only, as the name as well would
  // need 34. Home and End stay among the visible columns. Ctrl-Right and Ctrl-Left pan the window,
  // and the highlight stays on its column while that is visible: after one of each it is on the
  // name.
  for (const auto& c : cases) {
    for (int k : c.keys) term->queueKeys({k});
    term->queueKeys({key::kEnter});
    browse(1, 0, 22, 29);
    EXPECT_EQ(text(1, 0, 30), c.heading) << c.keys.size();
    EXPECT_EQ(attr(3, c.highlightCol), 0x70) << c.keys.size();
    EXPECT_EQ(text(1, 30, 1), " ");  // nothing outside the window
  }
}

TEST_F(DbeditTest, AtEndOfFileShowsNoRowsAndStillEndsOnEnter) {
  makeTable(2);
  // Skipping past the last record is what sets eof, which the assertion confirms before browsing.
  Workspace::instance().current().goBottom();
  Workspace::instance().current().skip(1);
  ASSERT_TRUE(Workspace::instance().current().eof());
  // Leftover text on the first data row shows whether DBEDIT blanks the rows that have no record.
  screen().writeAt(3, 0, "old row");
  // The movement keys have no record to act on, yet they must be consumed and must not end the
  // browse before Enter does.
  term->queueKeys({key::kDown, key::kPgDn, key::kRight, key::kEnter});
  browse(1, 0, 22, 79);
  EXPECT_EQ(text(1, 0, 12), "Product Type");
  EXPECT_EQ(row(3), std::string(80, ' '));
  EXPECT_TRUE(Workspace::instance().current().eof());
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(DbeditTest, EmptyTableAlsoEndsOnEsc) {
  makeTable(0);
  term->queueKeys({key::kEsc});
  browse(1, 0, 22, 79);
  EXPECT_EQ(LASTKEY(), key::kEsc);
  EXPECT_EQ(row(3), std::string(80, ' '));
}

TEST_F(DbeditTest, HandlerGetsModesAndCanEnd) {
  makeTable(2);
  std::vector<int> modes;
  auto handler = [&](int mode, int) {
    modes.push_back(mode);
    return mode == dbedit::kException ? dbedit::kAbort : dbedit::kContinue;
  };
  // Up on the first record reports kHitTop, and x, which is not a movement key, reports
  // kException. The handler answers that with kAbort, so no closing key is queued. An idle call
  // comes before each key.
  term->queueKeys({key::kUp, 'x'});
  DBEDIT(1, 0, 22, 79, {"name"}, handler);
  EXPECT_EQ(modes,
            (std::vector<int>{dbedit::kIdle, dbedit::kHitTop, dbedit::kIdle, dbedit::kException}));
  EXPECT_EQ(text(1, 0, 4), "name");  // the expression is the heading
}

}  // namespace
}  // namespace tobrix
