/*
 * Feeds scripted keys, mouse events and interrupts to the key waits and checks what each wait
 * returns and what it leaves behind, then checks how scan codes and escape sequences turn into key
 * events. Input comes from two sides: codes the program pushes itself, and the terminal's
 * type-ahead and script. The last key is shared state, so several tests read it after a wait to
 * see whether the wait changed it.
 */
#include "runtime/screen/keyboard.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace tobrix {
namespace {

using KeyboardTest = ScreenTest;

// writeAt changes the screen in memory, and the terminal gets the picture when a wait presents it,
// once for this single wait.
TEST_F(KeyboardTest, WaitingPresentsTheScreenFirst) {
  screen().writeAt(5, 5, "drawn");
  term->queueKeys({key::kDown});
  EXPECT_EQ(INKEY(0), key::kDown);
  EXPECT_EQ(LASTKEY(), key::kDown);
  EXPECT_EQ(term->line(5).substr(5, 5), "drawn");
  EXPECT_EQ(term->presents(), 1);
}

TEST_F(KeyboardTest, KeyboardEmptiesTheTypeAheadThenQueues) {
  keyboard().push('z');
  term->typeAhead("q");
  // The codes are 24 and 5, Down and Up, so both the pushed key and the typed one must be gone
  // before these two are queued.
  KEYBOARD("\x18\x05");
  term->queueKeys({'a'});
  EXPECT_EQ(INKEY(0), key::kDown);
  EXPECT_EQ(INKEY(0), key::kUp);
  EXPECT_EQ(INKEY(0), 'a');  // 'z' and the typed 'q' were dropped
}

// Type-ahead stands for keys already pressed, which a flush drops together with pushed ones; keys
// queued in the script stand for input still to come.
TEST_F(KeyboardTest, FlushDropsTypedKeysButNotLaterOnes) {
  term->typeAhead("xyz");
  keyboard().push('k');
  keyboard().flush();
  term->queueKeys({'L'});
  EXPECT_EQ(INKEY(0), 'L');
}

// INKEY(0) waits without limit, INKEY() does not wait and INKEY(0.5) gives up after half a second.
// The 0 that means no key must not replace the last key.
TEST_F(KeyboardTest, PollingGivesZeroAndLeavesLastKey) {
  term->queueKeys({'m'});
  EXPECT_EQ(INKEY(0), 'm');
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(INKEY(0.5), 0);
  EXPECT_EQ(LASTKEY(), 'm');
}

TEST_F(KeyboardTest, CtrlLRepaintsTheTerminalAndIsNoKey) {
  screen().writeAt(3, 3, "picture");
  term->queueKeys({12, 12, 'a'});
  EXPECT_EQ(INKEY(0), 'a');
  EXPECT_EQ(term->repaints(), 2);
  EXPECT_EQ(term->presents(), 3);  // the wait's own, and one for each Ctrl-L
  EXPECT_EQ(term->line(3).substr(3, 7), "picture");
  // Put there by the program, the same code is a key like any other.
  KEYBOARD("\x0c");
  EXPECT_EQ(INKEY(0), 12);
  EXPECT_EQ(term->repaints(), 2);
}

// INKEY skips mouse events, while waitInput turns wheel steps into keys and hands clicks on. The
// keys left over from a wheel step are held by the keyboard, so INKEY and flush must both clear
// them.
TEST_F(KeyboardTest, TheMouseReachesOnlyTheWaitsThatTakeIt) {
  // A key wait of any other screen passes mouse events by.
  term->queueEvent(mouseEvent(MouseAction::WheelDown, 5, 5));
  term->queueEvent(mouseEvent(MouseAction::Click, 5, 5));
  term->queueKeys({'x'});
  EXPECT_EQ(INKEY(0), 'x');
  term->queueEvent(mouseEvent(MouseAction::Click, 5, 5));
  // A click on its own does not end a timed wait: it runs out with 0 and the last key stays x.
  EXPECT_EQ(INKEY(0.5), 0);
  EXPECT_EQ(LASTKEY(), 'x');

  // A wheel step is three Up or Down keys; a click comes as it is.
  term->queueEvent(mouseEvent(MouseAction::WheelDown, 9, 9));
  term->queueEvent(mouseEvent(MouseAction::WheelUp, 9, 9));
  term->queueEvent(mouseEvent(MouseAction::Click, 7, 12));
  for (int code : {key::kDown, key::kDown, key::kDown, key::kUp, key::kUp, key::kUp}) {
    EXPECT_EQ(keyboard().waitInput(), extendedKey(code == key::kDown ? scan::kDown : scan::kUp));
  }
  // The wheel's keys count as last keys, ending with Up, but the click that follows leaves that
  // value alone.
  EXPECT_EQ(LASTKEY(), key::kUp);
  EXPECT_EQ(keyboard().waitInput(), mouseEvent(MouseAction::Click, 7, 12));
  EXPECT_EQ(LASTKEY(), key::kUp);

  // The rest of a wheel step is no key for the next screen, nor after a flush.
  term->queueEvent(mouseEvent(MouseAction::WheelDown, 9, 9));
  term->queueKeys({'y'});
  // Takes the first of three Down keys; the other two are still waiting when INKEY asks and must
  // not come before y.
  EXPECT_EQ(keyboard().waitInput().code, key::kDown);
  EXPECT_EQ(INKEY(0), 'y');
  term->queueEvent(mouseEvent(MouseAction::WheelDown, 9, 9));
  term->queueKeys({'z'});
  EXPECT_EQ(keyboard().waitInput().code, key::kDown);
  keyboard().flush();
  EXPECT_EQ(keyboard().waitInput().code, 'z');
}

// The interrupt keeps its place in the script: PgDn, queued before it, is still delivered, and the
// next wait throws.
TEST_F(KeyboardTest, CtrlCEndsTheWaitWithAnInterrupt) {
  term->queueKeys({key::kPgDn});
  term->queueInterrupt();
  EXPECT_EQ(INKEY(0), key::kPgDn);
  EXPECT_THROW(INKEY(0), ProgramInterrupt);
}

// An endless wait on an empty script would hang the test, so it throws. With two Esc answers
// allowed, two waits get Esc and the third throws again.
TEST_F(KeyboardTest, ExhaustedScriptThrowsOrAnswersEsc) {
  EXPECT_THROW(INKEY(0), ScriptExhausted);
  term->answerEscWhenExhausted(2);
  EXPECT_EQ(INKEY(0), key::kEsc);
  EXPECT_EQ(INKEY(0), key::kEsc);
  EXPECT_THROW(INKEY(0), ScriptExhausted);
}

// Function keys run downwards, from -9 for F10 and -10 for Shift-F1 to -29 for Ctrl-F10 and -30
// for Alt-F1, with F1 standing apart at 28. A scan code without a code of its own gets 256 added:
// A's 30 becomes 286, which keeps it apart from Ctrl-PgDn, whose code is 30.
TEST(KeyEventTest, ExtendedKeysHaveTheirCodesAndScanCodes) {
  struct Case {
    int scan;
    int code;
  } cases[] = {
      {scan::kUp, 5},        {scan::kDown, 24},        {scan::kLeft, 19},
      {scan::kRight, 4},     {scan::kPgUp, 18},        {scan::kPgDn, 3},
      {scan::kHome, 1},      {scan::kEnd, 6},          {scan::kIns, 22},
      {scan::kDel, 7},       {scan::kCtrlLeft, 26},    {scan::kCtrlRight, 2},
      {scan::kCtrlHome, 29}, {scan::kCtrlEnd, 23},     {scan::kCtrlPgUp, 31},
      {scan::kCtrlPgDn, 30}, {scan::kF1, 28},          {scan::kF1 + 9, -9},
      {scan::kShiftF1, -10}, {scan::kCtrlF1 + 9, -29}, {scan::kAltF1, -30},
      {30, 256 + 30},        {scan::kAlt1, 256 + 120},
  };
  for (const auto& c : cases) {
    KeyEvent event = extendedKey(c.scan);
    EXPECT_EQ(event.code, c.code) << c.scan;
    EXPECT_EQ(event.scan, c.scan);
  }
  // Scan codes follow the rows of the keyboard, not the alphabet, so Q at 16 comes before A at 30
  // and Z at 44.
  EXPECT_EQ(scan::ofLetter('A'), 30);
  EXPECT_EQ(scan::ofLetter('Q'), 16);
  EXPECT_EQ(scan::ofLetter('Z'), 44);
  EXPECT_EQ(scan::ofLetter('M'), 50);
}

// Each text is what follows Esc. The number after the semicolon is the modifier, 2 for Shift, 3
// for Alt and 5 for Ctrl, so [1;5D is Ctrl-Left. Where the combination has no code, the plain key
// is given: [1;2D is Left and [1;5A is Up.
TEST(EscapeSequenceTest, ModifiedKeysDecodeWhateverTheTerminalDescription) {
  struct Case {
    const char* afterEsc;
    int code;
  } cases[] = {
      {"[5;5~", key::kCtrlPgUp},
      {"[6;5~", key::kCtrlPgDn},
      {"[1;5H", key::kCtrlHome},
      {"[1;5F", key::kCtrlEnd},
      {"[1;5D", key::kCtrlLeft},
      {"[1;5C", key::kCtrlRight},
      {"[5^", key::kCtrlPgUp},
      {"[8^", key::kCtrlEnd},
      {"Od", key::kCtrlLeft},
      {"[1;2D", key::kLeft},
      {"[1;3A", key::kUp},
      {"[1;5A", key::kUp},
      {"[6;2~", key::kPgDn},
      {"[A", key::kUp},
      {"OB", key::kDown},
      {"[H", key::kHome},
      {"OF", key::kEnd},
      {"[1~", key::kHome},
      {"[4~", key::kEnd},
      {"[2~", key::kIns},
      {"[3;5~", key::kDel},
      {"OP", key::function(1)},
      {"[[A", key::function(1)},
      {"[[E", key::function(5)},
      {"[21~", key::function(10)},
      {"[1;5P", key::ctrlFunction(1)},
      {"[15;2~", key::shiftFunction(5)},
      {"[17;3~", key::altFunction(6)},
      {"[Z", key::kShiftTab},
      {"OM", key::kEnter},
      {"Oq", '1'},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(escapeSequenceComplete(c.afterEsc)) << c.afterEsc;
    std::optional<KeyEvent> event = decodeEscapeSequence(c.afterEsc);
    // This has to be an ASSERT, since the next line reads through the optional.
    ASSERT_TRUE(event.has_value()) << c.afterEsc;
    EXPECT_EQ(event->code, c.code) << c.afterEsc;
  }
}

// A sequence that is complete but unknown gives no event, so its bytes cannot turn up as an Esc
// and typed letters. After [[ one more byte is needed, which is why [[ is still open and [[Z is
// finished.
TEST(EscapeSequenceTest, UnknownSequencesAreSwallowedWholeNeverReadAsEsc) {
  // Complete, but no key of ours: nothing at all comes of them.
  for (const char* afterEsc :
       {"[23~", "[99;5~", "[?1;2c", "[200~", "[1;5E", "[>0;1u", "OE", "[2J", "[1;2;3A", "[[Z"}) {
    EXPECT_TRUE(escapeSequenceComplete(afterEsc)) << afterEsc;
    EXPECT_EQ(decodeEscapeSequence(afterEsc), std::nullopt) << afterEsc;
  }
  // Still going: the parameters before the final byte belong to it.
  for (const char* partial : {"[", "[6", "[6;", "[6;5", "[1;5", "O", "O5", "[["})
    EXPECT_FALSE(escapeSequenceComplete(partial)) << partial;
  // What follows Esc without an introducer is no sequence (Alt with a key).
  EXPECT_TRUE(escapeSequenceComplete("x"));
  EXPECT_EQ(decodeEscapeSequence("x"), std::nullopt);
}

// The test makes no wait and no present of its own, so the text can reach the terminal only by way
// of the release and reclaim.
TEST_F(KeyboardTest, ReleaseAndReclaimRedrawTheScreen) {
  screen().writeAt(0, 0, "before");
  releaseTerminal();
  reclaimTerminal();
  EXPECT_EQ(term->releases(), 1);
  EXPECT_EQ(term->line(0).substr(0, 6), "before");
}

}  // namespace
}  // namespace tobrix
