/*
 * Runs ACHOICE on input queued beforehand on the fixture's terminal, then checks the returned item
 * number, which counts from 1 with 0 for no choice, and the text and colours left on the screen.
 * Input has to be queued first because the call handles it all before returning, and it ends with
 * a key or a handler answer that closes the list. The handler cases also check which modes are
 * reported and how the returned answers steer the list.
 */
#include "runtime/screen/achoice.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace tobrix {
namespace {

using AchoiceTest = ScreenTest;

// The number in each name is the item's position, so screen text can be matched with the returned
// value. All names start with F, which the letter-key cases rely on.
std::vector<std::string> files(int n) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) items.push_back("FILE" + std::to_string(i) + ".TXT");
  return items;
}

TEST_F(AchoiceTest, NoItemsGivesZeroAtOnce) {
  EXPECT_EQ(ACHOICE(4, 2, 23, 31, {}), 0);
  // An empty string in first place ends the list there, so the text after it is not an item.
  EXPECT_EQ(ACHOICE(4, 2, 23, 31, {"", "after the end"}), 0);
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(AchoiceTest, WithoutHandlerEnterSelectsAndEscGivesZero) {
  term->queueKeys({key::kDown, key::kDown, key::kUp, key::kEnter});
  EXPECT_EQ(ACHOICE(4, 2, 6, 31, files(5)), 2);
  term->queueKeys({key::kDown, key::kEsc});
  EXPECT_EQ(ACHOICE(4, 2, 6, 31, files(5)), 0);
  term->queueKeys({'f', 'F', key::kEnter});  // a letter moves to the next item starting with it
  EXPECT_EQ(ACHOICE(4, 2, 6, 31, files(5)), 3);
}

TEST_F(AchoiceTest, DrawsCurrentItemEnhancedAndScrolls) {
  screen().setColour("w/b");
  // Rows 4 to 6 show three items. Three Downs reach item 4, which scrolls the list by one: FILE2
  // is on the top row and FILE4, with the bar, on the bottom one. Names are padded to the 12
  // columns from 2 to 13.
  term->queueKeys({key::kDown, key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(ACHOICE(4, 2, 6, 13, files(5)), 4);
  EXPECT_EQ(text(4, 2, 12), "FILE2.TXT   ");
  EXPECT_EQ(text(6, 2, 12), "FILE4.TXT   ");
  EXPECT_EQ(attr(6, 2), 0x70);
  EXPECT_EQ(attr(5, 2), 0x17);
  EXPECT_EQ(attr(4, 13), 0x17);
}

TEST_F(AchoiceTest, TheWheelStepsThreeItemsAndAClickPutsTheBarOnAnItem) {
  const auto wheel = [](MouseAction action) { return mouseEvent(action, 5, 5); };
  struct Case {
    std::vector<KeyEvent> events;
    int chosen;
  } cases[] = {
      {{wheel(MouseAction::WheelDown)}, 4},
      {{wheel(MouseAction::WheelDown), wheel(MouseAction::WheelDown)}, 7},
      {{wheel(MouseAction::WheelDown), wheel(MouseAction::WheelUp)}, 1},
      {{wheel(MouseAction::WheelDown), wheel(MouseAction::WheelDown), wheel(MouseAction::WheelDown),
        wheel(MouseAction::WheelDown)},
       8},  // no further than the last
      {{mouseEvent(MouseAction::Click, 6, 10)}, 3},
      {{extendedKey(scan::kDown), extendedKey(scan::kDown), extendedKey(scan::kDown),
        mouseEvent(MouseAction::Click, 4, 2)},
       2},                                           // scrolled: the item shown on the row
      {{mouseEvent(MouseAction::Click, 6, 32)}, 1},  // right of the list
      {{mouseEvent(MouseAction::Click, 3, 10)}, 1},  // above it
  };
  // The bar starts on item 1 and a wheel step adds or takes three, giving 4, then 7, then the last
  // item, 8. A click on row 6 is two below the top row 4, so item 3. After three Downs the window
  // shows items 2 to 4, and row 4 holds item 2. Column 32 and row 3 lie just outside the list, so
  // the bar stays.
  for (const Case& c : cases) {
    for (const KeyEvent& e : c.events) term->queueEvent(e);
    term->queueKeys({key::kEnter});
    EXPECT_EQ(ACHOICE(4, 2, 6, 31, files(8)), c.chosen) << c.events.size();
  }
  // A click below the last item does nothing.
  term->queueEvent(mouseEvent(MouseAction::Click, 5, 3));
  // Two items fill rows 4 and 5. The first click moved the bar to item 2; this one hits an empty
  // row inside the window and must leave it there.
  term->queueEvent(mouseEvent(MouseAction::Click, 6, 3));
  term->queueKeys({key::kEnter});
  EXPECT_EQ(ACHOICE(4, 2, 6, 31, files(2)), 2);
}

TEST_F(AchoiceTest, ItemsStopAtTheFirstEmptyString) {
  term->queueKeys({key::kEnd, key::kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 10, 20, {"a", "b", "", "c"}), 2);
  EXPECT_EQ(text(2, 0, 1), " ");
}

TEST_F(AchoiceTest, HandlerSeesModesAndItsAnswersSteerTheList) {
  std::vector<std::vector<int>> calls;
  auto handler = [&](int mode, int item, int row) {
    calls.push_back({mode, item, row});
    // Modes below kException only report, so they are answered with continue; keys are judged in
    // exception mode alone.
    if (mode < achoice::kException) return achoice::kContinue;
    if (LASTKEY() == key::kEnter) return achoice::kSelect;
    if (LASTKEY() == key::kEsc) return achoice::kAbort;
    if (LASTKEY() == 'F') return achoice::kGoto;
    return achoice::kContinue;
  };
  // Each key is preceded by an idle call with the current item, counted from 1, and its row in the
  // window, counted from 0. A move that succeeds makes no call of its own: the first Down shows
  // only as the next idle call, now with item 2 on row 1.
  term->queueKeys({key::kUp, key::kDown, 'x', key::kEnd, key::kDown, key::kEnter});
  EXPECT_EQ(ACHOICE(4, 2, 23, 31, files(3), {}, handler), 3);
  std::vector<std::vector<int>> expected = {
      {0, 1, 0},                        // idle before the first key
      {1, 1, 0},                        // Up on the first item
      {0, 1, 0}, {0, 2, 1}, {3, 2, 1},  // 'x' is not a movement key
      {0, 2, 1}, {0, 3, 2}, {2, 3, 2},  // Down on the last item
      {0, 3, 2}, {3, 3, 2},             // Enter
  };
  EXPECT_EQ(calls, expected);

  // The handler answers F with kGoto, which lets the list search for the letter itself and moves
  // from item 1 to item 2.
  term->queueKeys({'F', key::kEnter});
  EXPECT_EQ(ACHOICE(4, 2, 23, 31, files(3), {}, handler), 2);
  term->queueKeys({key::kEsc});
  EXPECT_EQ(ACHOICE(4, 2, 23, 31, files(3), {}, handler), 0);
}

TEST_F(AchoiceTest, HandlerEndingWithEscInTypeAheadLeavesItThere) {
  // The document list puts an Esc in the type-ahead when it ends.
  auto handler = [](int mode, int, int) {
    if (mode < achoice::kException) return achoice::kContinue;
    keyboard().push(key::kEsc);
    return achoice::kAbort;
  };
  // This Esc only brings about the exception call. The one pushed by the handler must still be
  // waiting after ACHOICE returns.
  term->queueKeys({key::kEsc});
  EXPECT_EQ(ACHOICE(4, 2, 23, 31, files(2), {}, handler), 0);
  EXPECT_TRUE(keyboard().hasTypeAhead());
}

TEST_F(AchoiceTest, NothingSelectableReportsModeFour) {
  int modeFour = 0;
  auto handler = [&](int mode, int, int) {
    if (mode == achoice::kNoItem) ++modeFour;
    // The first report is answered with continue and the second with abort, so the call ends with
    // the count at exactly two.
    return modeFour > 1 ? achoice::kAbort : achoice::kContinue;
  };
  term->queueKeys({'a'});
  EXPECT_EQ(ACHOICE(0, 0, 5, 10, {"a", "b"}, {false, false}, handler), 0);
  EXPECT_EQ(modeFour, 2);
  EXPECT_EQ(ACHOICE(0, 0, 5, 10, {"a", "b"}, {false, false}), 0);
}

TEST_F(AchoiceTest, UnselectableItemsAreSkipped) {
  // Down from the first item passes over the second, which is not selectable, and lands on item 3.
  term->queueKeys({key::kDown, key::kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 5, 10, {"a", "b", "c"}, {true, false, true}), 3);
  EXPECT_EQ(attr(1, 0), 0x70);  // unselected colour
}

}  // namespace
}  // namespace tobrix
