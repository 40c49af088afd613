#include "runtime/screen/keyboard.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace tobrix {
namespace {

using KeyboardTest = ScreenTest;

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
  KEYBOARD("\x18\x05");
  term->queueKeys({'a'});
  EXPECT_EQ(INKEY(0), key::kDown);
  EXPECT_EQ(INKEY(0), key::kUp);
  EXPECT_EQ(INKEY(0), 'a');  // 'z' and the typed 'q' were dropped
}

TEST_F(KeyboardTest, FlushDropsTypedKeysButNotLaterOnes) {
  term->typeAhead("xyz");
  keyboard().push('k');
  keyboard().flush();
  term->queueKeys({'L'});
  EXPECT_EQ(INKEY(0), 'L');
}

TEST_F(KeyboardTest, PollingGivesZeroAndLeavesLastKey) {
  term->queueKeys({'m'});
  EXPECT_EQ(INKEY(0), 'm');
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(INKEY(0.5), 0);
  EXPECT_EQ(LASTKEY(), 'm');
}

TEST_F(KeyboardTest, ExhaustedScriptThrowsOrAnswersEsc) {
  EXPECT_THROW(INKEY(0), ScriptExhausted);
  term->answerEscWhenExhausted(2);
  EXPECT_EQ(INKEY(0), key::kEsc);
  EXPECT_EQ(INKEY(0), key::kEsc);
  EXPECT_THROW(INKEY(0), ScriptExhausted);
}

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
  EXPECT_EQ(scan::ofLetter('A'), 30);
  EXPECT_EQ(scan::ofLetter('Q'), 16);
  EXPECT_EQ(scan::ofLetter('Z'), 44);
  EXPECT_EQ(scan::ofLetter('M'), 50);
}

TEST_F(KeyboardTest, ReleaseAndReclaimRedrawTheScreen) {
  screen().writeAt(0, 0, "before");
  releaseTerminal();
  reclaimTerminal();
  EXPECT_EQ(term->releases(), 1);
  EXPECT_EQ(term->line(0).substr(0, 6), "before");
}

}  // namespace
}  // namespace tobrix
