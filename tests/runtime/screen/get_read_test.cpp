/*
 * Plays key scripts into input fields and checks the value, the picture and the cursor they leave.
 * A field is added to getList() for a named variable or for a Value held by the test, then read()
 * edits the pending fields in order, writes accepted text back and empties the list. The script
 * has to be queued before read(): if it runs dry while a field still waits, ScriptExhausted is
 * thrown, and several tests use this to look at a field that refuses to be left. text() and attr()
 * read the screen buffer, while term->line() gives the picture last presented.
 */
#include "runtime/screen/get_read.h"

#include <gtest/gtest.h>

#include "runtime/lang/error.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/value.h"
#include "screen_fixture.h"

namespace tobrix {
namespace {

class ReadTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Variables are global too, so they are cleared on both sides of a test.
    memvars().clear();
  }
  void TearDown() override { memvars().clear(); }

  // The menu's selection field: one character, upper-cased, checked.
  void menuField() {
    memvars().assign("CHOICE", Value::character("R"));
    screen().writeAt(19, 5, "Enter selection:");
    // The variable is found whatever the case of its name: it was assigned as CHOICE.
    getList().addVariable(19, 22, "choice", "!", "choice$'1234567890HRD' .or.choice=chr(200)");
  }
  std::string choice() { return memvars().get("CHOICE").text(); }
};

TEST_F(ReadTest, MenuFieldEnterAloneKeepsR) {
  menuField();
  EXPECT_EQ(text(19, 22, 1), "R");
  EXPECT_EQ(attr(19, 22), 0x70);
  term->queueKeys({key::kEnter});
  getList().read();
  EXPECT_EQ(choice(), "R");
  EXPECT_EQ(LASTKEY(), key::kEnter);
  EXPECT_EQ(getList().size(), 0u);
}

TEST_F(ReadTest, MenuFieldInvalidCharacterStaysUntilAValidOne) {
  menuField();
  // X is not among the characters of the VALID clause, so neither filling the field nor Enter ends
  // the read, and the script runs dry.
  term->queueKeys({'x', key::kEnter});  // Enter does not take the X either
  EXPECT_THROW(getList().read(), ScriptExhausted);
  // Waiting for the next key: X shown in the field, the cursor still on it.
  EXPECT_EQ(term->line(19).substr(22, 1), "X");
  EXPECT_EQ(term->cursorRow(), 19);
  EXPECT_EQ(term->cursorCol(), 22);

  // The field is added afresh, which works because a read left by an exception has emptied the
  // list as well; a leftover field would need keys of its own.
  menuField();
  // The field has one position, so each refused key is typed over by the next. The h becomes H,
  // passes the clause and ends the read without Enter.
  term->queueKeys({'x', 'q', 'h'});
  getList().read();
  EXPECT_EQ(choice(), "H");  // typed over, upper-cased, read ended at once
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(ReadTest, MenuFieldTakesTheStartingValueAfterARefusedOne) {
  // The refused X is already in the variable: typing the R the field began
  // with must write it back, or the VALID clause keeps failing on X.
  for (auto keys : {std::initializer_list<int>{'x', 'r'}, {'x', 'R'}, {'x', 'q', 'r'}}) {
    menuField();
    term->queueKeys(keys);
    getList().read();
    EXPECT_EQ(choice(), "R");
  }
  // The same with a longer field: a text typed back to what it started as.
  memvars().assign("ANSR", Value::character("AB"));
  getList().addVariable(5, 5, "ansr", "!", "ansr='AB'");
  // x makes the text XB, which Enter cannot leave; Home goes back to the first position, and a and
  // b, upper-cased, make AB again. Filling the last position ends the read.
  term->queueKeys({'x', key::kEnter, key::kHome, 'a', 'b'});
  getList().read();
  EXPECT_EQ(memvars().get("ANSR").text(), "AB");
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(ReadTest, MenuFieldEscEndsAtOnceAndCharacter200IsValid) {
  menuField();
  // Esc ends the read even though the X in the field fails its clause.
  term->queueKeys({'x', key::kEsc});
  getList().read();
  EXPECT_EQ(LASTKEY(), key::kEsc);

  menuField();
  term->queueKeys({200});
  getList().read();
  EXPECT_EQ(choice(), "\xC8");
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(ReadTest, ValidThatFailsKeepsTheCursorInTheField) {
  memvars().assign("NAME", Value::character("     "));
  memvars().assign("OTHER", Value::character("ab"));
  getList().addVariable(3, 10, "name", "", "trim(name) == 'ok'");
  getList().addVariable(4, 10, "other");
  term->queueText("no");
  term->queueKeys({key::kEnter});
  EXPECT_THROW(getList().read(), ScriptExhausted);
  EXPECT_EQ(term->cursorRow(), 3);
  // Two characters were typed from column 10, and the refused Enter leaves the cursor behind them.
  EXPECT_EQ(term->cursorCol(), 12);

  memvars().assign("NAME", Value::character("     "));
  getList().addVariable(3, 10, "name", "", "trim(name) == 'ok'");
  getList().addVariable(4, 10, "other");
  term->queueText("no");
  term->queueKeys({key::kEnter, key::kHome});
  term->queueText("ok ");
  // The first Enter leaves NAME, which now passes its clause, and the second leaves OTHER and ends
  // the read.
  term->queueKeys({key::kEnter, key::kEnter});
  EXPECT_TRUE(getList().read());
  EXPECT_EQ(memvars().get("NAME").text(), "ok   ");
}

TEST_F(ReadTest, BadDateCannotBeLeftGoodOneEndsTheRead) {
  memvars().assign("FINDNAME", Value::date(ctod("06/24/96")));
  getList().addVariable(21, 31, "findname");
  EXPECT_EQ(text(21, 31, 8), "06/24/96");
  // Only digits are typed: the cursor steps over the slashes, so 02, 30 and 96 land in month, day
  // and year.
  term->queueText("023096");  // 02/30/96 does not exist
  EXPECT_THROW(getList().read(), ScriptExhausted);
  EXPECT_EQ(term->line(21).substr(31, 8), "02/30/96");
  EXPECT_EQ(term->cursorRow(), 21);
  // Any column of the field will do, 31 to 38; what counts is that the cursor has not left it.
  EXPECT_GE(term->cursorCol(), 31);
  EXPECT_LE(term->cursorCol(), 38);

  getList().addVariable(21, 31, "findname");
  term->queueText("010105");  // the last position ends the read
  getList().read();
  EXPECT_EQ(dtos(memvars().get("FINDNAME").julian()), "19050101");
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(ReadTest, DateLeftUntouchedKeepsItsCentury) {
  const std::int32_t preset = julianFromDate(2026, 6, 25);  // shown as 06/25/26
  memvars().assign("FINDNAME", Value::date(preset));
  getList().addVariable(21, 31, "findname");
  // Enter alone must not read the shown text back: 06/25/26 would come out as 1926 and the century
  // would be lost.
  term->queueKeys({key::kEnter});
  getList().read();
  EXPECT_EQ(memvars().get("FINDNAME").julian(), preset);
  // Typed over, the two-digit year is 19yy.
  getList().addVariable(21, 31, "findname");
  // Right moves to the second digit of the month and 4 replaces the 6, giving 04/25/26, which is
  // now read as 1926.
  term->queueKeys({key::kRight, '4', key::kEnter});
  getList().read();
  EXPECT_EQ(dtos(memvars().get("FINDNAME").julian()), "19260425");
}

TEST_F(ReadTest, BlankedDateIsTheEmptyDate) {
  memvars().assign("FINDNAME", Value::date(ctod("06/24/96")));
  getList().addVariable(21, 31, "findname");
  // Ctrl-Y blanks from the cursor to the end, here the whole date, and a blank date is stored as
  // day number 0.
  term->queueKeys({key::kCtrlY, key::kEnter});
  getList().read();
  EXPECT_EQ(memvars().get("FINDNAME").julian(), 0);
}

TEST_F(ReadTest, EditingKeysInACharacterField) {
  Value name = Value::character("abcdef");
  // Keys overwrite unless Ins has switched to inserting: in the fourth case Z pushes bcdef to the
  // right, the f falls off the end, and aZbcde is left. The second Ins switches back to
  // overwriting. In the last case Left at the start does nothing, and six times Right from
  // position 0 stops at position 5, where e replaces the f and ends the read.
  struct Case {
    std::vector<int> keys;
    const char* result;
  } cases[] = {
      {{key::kDel, key::kEnter}, "bcdef "},
      {{key::kRight, key::kRight, key::kBackspace, key::kEnter}, "acdef "},
      {{key::kEnd, 'X'}, "abcdeX"},  // End stops on the last position when full
      {{key::kRight, key::kIns, 'Z', key::kIns, key::kEnter}, "aZbcde"},
      {{key::kRight, 'Q', key::kLeft, key::kLeft, 'P', key::kEnter}, "PQcdef"},
      {{key::kRight, key::kRight, key::kCtrlY, key::kEnter}, "ab    "},
      {{'u', 'v', key::kHome, 'w', key::kPgDn}, "wvcdef"},
      {{key::kLeft, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight,
        'e'},
       "abcdee"},  // Right stops on the last position
  };
  for (const auto& c : cases) {
    name = Value::character("abcdef");
    // The field works on name itself, so the value is set anew for each case and read back from
    // there.
    getList().add(2, 2, name);
    for (int k : c.keys) term->queueKeys({k});
    try {
      getList().read();
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(name.text(), c.result);
    EXPECT_EQ(term->keysLeft(), 0u);
  }
}

TEST_F(ReadTest, TypingIntoTheLastPositionMovesOnAndUpDownMoveBetweenFields) {
  Value first = Value::character("   ");
  Value second = Value::character("  ");
  getList().add(5, 0, first);
  getList().add(6, 0, second);
  term->queueText("abc");  // fills the first field and goes on
  // Up returns to the first field at its start, so Right and Z change its second character, giving
  // aZc.
  term->queueKeys(
      {key::kUp, key::kRight, 'Z', key::kDown, key::kDown});  // Down past the last stays
  term->queueText("xy");
  getList().read();
  EXPECT_EQ(first.text(), "aZc");
  EXPECT_EQ(second.text(), "xy");
  EXPECT_EQ(attr(5, 0), 0x70);
}

TEST_F(ReadTest, EscKeepsTheCurrentFieldsValue) {
  Value first = Value::character("aaa");
  Value second = Value::character("bbb");
  getList().add(5, 0, first);
  getList().add(6, 0, second);
  // Enter has already stored xaa when Esc comes; only the y typed into the second field is
  // dropped.
  term->queueKeys({'x', key::kEnter, 'y', key::kEsc});
  EXPECT_TRUE(getList().read());
  EXPECT_EQ(first.text(), "xaa");
  EXPECT_EQ(second.text(), "bbb");
  // The y is taken off the screen as well.
  EXPECT_EQ(text(6, 0, 3), "bbb");
}

TEST_F(ReadTest, ScoreboardOffLeavesRowZeroAlone) {
  screen().writeAt(0, 0, std::string(80, '='));
  Value date = Value::date(0);
  // Off comes first, because the pass with the scoreboard on writes over the row of equal signs.
  for (bool on : {false, true}) {
    setScoreboard(on);
    getList().add(5, 0, date);
    term->queueKeys({key::kIns});
    term->queueText("993196");  // no such date: stays, message when the scoreboard is on
    term->queueKeys({key::kIns, key::kEsc});
    getList().read();
    bool untouched = row(0) == std::string(80, '=');
    EXPECT_EQ(untouched, !on);
  }
}

TEST_F(ReadTest, UnknownVariableIsAnError) {
  // The name is looked up when the field is added, not later in read().
  EXPECT_THROW(getList().addVariable(1, 1, "nosuch"), RuntimeError);
}

TEST_F(ReadTest, ClearGetsDropsPendingFields) {
  Value v = Value::character("a");
  getList().add(1, 1, v);
  getList().clear();
  // An empty list returns false without waiting for a key; the script is empty, so a wait would
  // throw.
  EXPECT_FALSE(getList().read());
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(ReadTest, DisplayFieldsShowFullWidthInTheUnselectedColour) {
  screen().setColour("w/b");
  displayField(2, 3, Value::character("NAME      "));
  displayField(3, 3, Value::date(ctod("12/31/99")));
  displayField(4, 3, Value::date(0));
  displayField(5, 3, Value::numeric(0, 8, 0));
  displayField(6, 3, Value::numeric(12345, 8, 0));
  EXPECT_EQ(text(2, 3, 11), "NAME       ");
  // Ten characters from column 3 end at column 12; column 13 keeps the attribute it had before.
  EXPECT_EQ(attr(2, 12), 0x70);
  EXPECT_EQ(attr(2, 13), 0x07);
  EXPECT_EQ(text(3, 3, 8), "12/31/99");
  EXPECT_EQ(text(4, 3, 8), "  /  /  ");
  EXPECT_EQ(text(5, 3, 8), "       0");
  EXPECT_EQ(text(6, 3, 8), "   12345");
  EXPECT_EQ(COL(), 11);
}

TEST_F(ReadTest, ScrollingFieldShowsItsColumnsAndKeepsTheWholeValue) {
  const std::string path = "C:\\HOME\\SOMEONE\\DOWNLOADS\\SHAREWARE\\ARCHIVES\\DISC1";  // 50
  memvars().assign("PLACE", Value::character(path + std::string(20, ' ')));
  // The mark stands right behind the 30 columns of the field, 10 to 39, and would be overwritten
  // if the field drew too much.
  screen().writeAt(5, 40, "|");
  getList().addVariable(5, 10, "PLACE", "@S30");
  EXPECT_EQ(text(5, 10, 31), path.substr(0, 30) + "|");
  // End goes past the last character: the field scrolls to show it.
  term->queueKeys({key::kEnd});
  EXPECT_THROW(getList().read(), ScriptExhausted);
  // The cursor stands on position 50, so positions 21 to 50 are shown: the last 29 characters of
  // the path and one blank.
  EXPECT_EQ(term->line(5).substr(10, 31), path.substr(21) + " |");
  EXPECT_EQ(term->cursorCol(), 39);

  // Typed on past the 30 columns, the value keeps every character.
  memvars().assign("PLACE", Value::character(std::string(70, ' ')));
  getList().addVariable(5, 10, "PLACE", "@S30");
  term->queueText(path);
  term->queueKeys({key::kEnter});
  getList().read();
  EXPECT_EQ(memvars().get("PLACE").text(), path + std::string(20, ' '));
  EXPECT_EQ(text(5, 10, 31), path.substr(0, 30) + "|");  // shown from its start again
  // Both functions in one picture: ! upper-cases the x and S30 keeps the field scrolling.
  getList().addVariable(5, 10, "PLACE", "@!S30");
  term->queueKeys({key::kHome, 'x', key::kEnter});
  getList().read();
  EXPECT_EQ(memvars().get("PLACE").text().substr(0, 3), "X:\\");
}

}  // namespace
}  // namespace tobrix
