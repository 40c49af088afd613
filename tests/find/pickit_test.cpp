#include "find/pickit.h"

#include <gtest/gtest.h>

#include "find/find_choices.h"
#include "find_fixture.h"
#include "runtime/screen/keys.h"

namespace tobrix::testing {
namespace {

class PickitTest : public FindTest {
 protected:
  // The type codes listed on rows 2 to 23 of a picker screen, and the row
  // whose code is highlighted (0 when none is).
  static std::vector<std::string> listed(const ScreenImage& shot) {
    std::vector<std::string> codes;
    for (int r = 2; r <= 23; ++r) {
      std::string code = text(shot, r, 2, 18);
      code.erase(code.find_last_not_of(' ') + 1);
      if (!code.empty()) codes.push_back(code);
    }
    return codes;
  }
  static int highlighted(const ScreenImage& shot) {
    for (int r = 2; r <= 23; ++r)
      if (attr(shot, r, 2) == 0x70) return r;
    return 0;
  }
  // Runs the picker from `start` with the keys; returns what it returned.
  std::pair<std::string, int> pick(int start, std::initializer_list<int> keys) {
    Value type = Value::character(std::string(10, ' '));
    Value rec = Value::numeric(start);
    term->queueKeys(keys);
    PICKIT(type, rec);
    std::string t = type.text();
    t.erase(t.find_last_not_of(' ') + 1);
    return {t, static_cast<int>(rec.number())};
  }
  static std::vector<std::string> typeNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back(std::string("T") + static_cast<char>('A' + i / 10) +
                      static_cast<char>('0' + i % 10));
    }
    return names;
  }
  static const std::vector<std::string>& sampleTypes() {
    static const std::vector<std::string> types = {"BUSINESS",  "COMMS", "DATABASE", "GAMES",
                                                   "UTILITIES", "UTIL",  "WINDOWS",  "OS/2"};
    return types;
  }
};

TEST_F(PickitTest, FrameListAndDescriptionOnOpening) {
  makeCatalogue({Product{}}, {"GAMES|Arcade and card games.", "BUSINESS", "COMMS", "UTILITIES"});
  // Record 1 (GAMES) is third in key order.
  EXPECT_EQ(pick(1, {key::kEnter}), (std::pair<std::string, int>{"GAMES", 1}));
  const ScreenImage& shot = term->shots.back();
  EXPECT_EQ(row(shot, 0).substr(0, 1 + 20 * 1), " " + std::string("     File Types     "));
  EXPECT_EQ(text(shot, 0, 26, 54),
            std::string(19, ' ') + "Type Description" + std::string(19, ' '));
  EXPECT_EQ(attr(shot, 0, 1), 0x70);
  EXPECT_EQ(attr(shot, 0, 79), 0x70);
  EXPECT_EQ(
      text(shot, 1, 1, 20), "╔" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 18; ++i) s += "═";
        return s + "╗";
      }());
  EXPECT_EQ(text(shot, 24, 1, 1), "╚");
  EXPECT_EQ(text(shot, 1, 26, 1), "┌");
  EXPECT_EQ(text(shot, 8, 79, 1), "┘");
  EXPECT_EQ(text(shot, 11, 28, 40), "Use arrow keys to highlight the type you");
  EXPECT_EQ(text(shot, 12, 28, 39), "want. Press <Enter> to select, <Esc> to");
  EXPECT_EQ(text(shot, 13, 28, 30), "exit without selecting a type.");
  EXPECT_EQ(attr(shot, 11, 28), 0x1E);
  // The page starts at the type opened on, highlighted, its text beside it.
  EXPECT_EQ(listed(shot), (std::vector<std::string>{"GAMES", "UTILITIES"}));
  EXPECT_EQ(highlighted(shot), 2);
  EXPECT_EQ(text(shot, 2, 28, 49), "Arcade and card games." + std::string(27, ' '));
  EXPECT_EQ(attr(shot, 2, 28), 0x17);
  // On return the empty frame is back.
  EXPECT_EQ(screen().rowText(2, 2, 5), "     ");
  EXPECT_FALSE(table::Workspace::instance().softSeek());
  EXPECT_EQ(table::Workspace::instance().current().alias(), "DBTYPES");
}

TEST_F(PickitTest, OpeningOnTheLastTypeAndOnOneInTheMiddle) {
  makeCatalogue({Product{}}, sampleTypes());
  // Key order: BUSINESS COMMS DATABASE GAMES OS/2 UTIL UTILITIES WINDOWS.
  // On WINDOWS (record 7), the last: Down does nothing, Up scrolls back.
  EXPECT_EQ(pick(7, {key::kEsc}), (std::pair<std::string, int>{"UTILITIES", 5}));
  EXPECT_EQ(listed(term->shots.back()), (std::vector<std::string>{"UTILITIES", "WINDOWS"}));
  EXPECT_EQ(highlighted(term->shots.back()), 2);
  // On DATABASE (record 3): its page starts with it, highlighted.
  EXPECT_EQ(pick(3, {key::kEsc}), (std::pair<std::string, int>{"DATABASE", 3}));
  EXPECT_EQ(listed(term->shots.back()), (std::vector<std::string>{"DATABASE", "GAMES", "OS/2",
                                                                  "UTIL", "UTILITIES", "WINDOWS"}));
  EXPECT_EQ(highlighted(term->shots.back()), 2);
}

TEST_F(PickitTest, LetterJumpAndBell) {
  makeCatalogue({Product{}}, sampleTypes());
  // q: no type starts with Q, so the next one after it (UTIL); then g.
  EXPECT_EQ(pick(1, {'q', key::kEnter}).first, "UTIL");
  EXPECT_EQ(listed(term->shots.back()), (std::vector<std::string>{"UTIL", "UTILITIES", "WINDOWS"}));
  EXPECT_EQ(pick(1, {'g', key::kEnter}).first, "GAMES");
  // z: nothing at or after Z; the bell, and the highlight stays.
  const int bells = term->bells();
  EXPECT_EQ(pick(2, {key::kDown, 'z', key::kEnter}).first, "DATABASE");
  EXPECT_EQ(term->bells(), bells + 1);
  EXPECT_EQ(highlighted(term->shots.back()), 3);
}

TEST_F(PickitTest, PagingWithFewerTypesThanRows) {
  makeCatalogue({Product{}}, sampleTypes());
  const std::vector<std::string> all = {"BUSINESS", "COMMS", "DATABASE",  "GAMES",
                                        "OS/2",     "UTIL",  "UTILITIES", "WINDOWS"};
  for (int k : {key::kPgDn, key::kEnd}) {
    EXPECT_EQ(pick(4, {k, key::kEnter}).first, "WINDOWS") << k;
    EXPECT_EQ(listed(term->shots.back()), all) << k;
    EXPECT_EQ(highlighted(term->shots.back()), 9) << k;
  }
  EXPECT_EQ(pick(7, {key::kHome, key::kEnter}).first, "BUSINESS");
  EXPECT_EQ(pick(7, {key::kPgUp, key::kEnter}).first, "BUSINESS");
  EXPECT_EQ(listed(term->shots.back()), all);
  // Up on the first type and Down on the last do nothing.
  EXPECT_EQ(pick(1, {key::kHome, key::kUp, key::kEnter}).first, "BUSINESS");
  EXPECT_EQ(pick(1, {key::kEnd, key::kDown, key::kEnter}).first, "WINDOWS");
}

TEST_F(PickitTest, ScrollingAndPagingPastOnePage) {
  makeCatalogue({Product{}}, typeNames(50));  // TA0 ... TE9, in key order
  // Down 21 times reaches the bottom row; one more scrolls the list by one.
  std::vector<int> keys(21, key::kDown);
  term->queueKeys({});
  for (int k : keys) term->queueKeys({k});
  EXPECT_EQ(pick(1, {key::kDown, key::kEnter}).first, "TC2");
  const ScreenImage& scrolled = term->shots.back();
  EXPECT_EQ(listed(scrolled).front(), "TA1");
  EXPECT_EQ(highlighted(scrolled), 23);
  // Up on the top row scrolls back by one.
  EXPECT_EQ(pick(2, {key::kUp, key::kEnter}).first, "TA0");
  EXPECT_EQ(listed(term->shots.back()).front(), "TA0");
  EXPECT_EQ(highlighted(term->shots.back()), 2);
  // PgDn: the next page, highlight on its first row, when a whole page
  // follows it; otherwise the last 22 types with the last highlighted.
  // PgUp goes a page back, and to the first page at the start.
  EXPECT_EQ(pick(1, {key::kPgDn, key::kEnter}).first, "TC2");
  EXPECT_EQ(highlighted(term->shots.back()), 2);
  EXPECT_EQ(pick(1, {key::kPgDn, key::kPgDn, key::kEnter}).first, "TE9");
  EXPECT_EQ(listed(term->shots.back()).front(), "TC8");
  EXPECT_EQ(highlighted(term->shots.back()), 23);
  EXPECT_EQ(pick(1, {key::kEnd, key::kPgUp, key::kEnter}).first, "TA6");
  EXPECT_EQ(pick(1, {key::kEnd, key::kPgUp, key::kPgUp, key::kEnter}).first, "TA0");
}

TEST_F(PickitTest, TheWheelStepsThreeTypesAndAClickHighlightsOne) {
  makeCatalogue({Product{}}, typeNames(30));  // TA0 ... TC9
  const auto queue = [&](MouseAction action, int row, int col) {
    term->queueEvent(mouseEvent(action, row, col));
  };
  queue(MouseAction::WheelDown, 10, 40);
  EXPECT_EQ(pick(1, {key::kEnter}).first, "TA3");
  EXPECT_EQ(highlighted(term->shots.back()), 5);
  // At the bottom row the wheel scrolls the list as Down does.
  for (int i = 0; i < 8; ++i) queue(MouseAction::WheelDown, 10, 40);
  EXPECT_EQ(pick(1, {key::kEnter}).first, "TC4");
  EXPECT_EQ(listed(term->shots.back()).front(), "TA3");
  queue(MouseAction::WheelDown, 10, 40);
  queue(MouseAction::WheelUp, 10, 40);
  queue(MouseAction::WheelUp, 10, 40);
  EXPECT_EQ(pick(1, {key::kEnter}).first, "TA0");

  queue(MouseAction::Click, 9, 5);  // the eighth type of the page
  EXPECT_EQ(pick(1, {key::kEnter}).first, "TA7");
  EXPECT_EQ(highlighted(term->shots.back()), 9);
  EXPECT_EQ(text(term->shots.back(), 9, 2, 3), "TA7");
  // Outside the list, on the description, or below the last type: nothing.
  queue(MouseAction::Click, 9, 30);
  queue(MouseAction::Click, 1, 5);
  queue(MouseAction::Click, 24, 5);
  EXPECT_EQ(pick(1, {key::kEnter}).first, "TA0");
  makeCatalogue({Product{}}, typeNames(5));
  queue(MouseAction::Click, 8, 5);
  queue(MouseAction::Click, 6, 5);
  EXPECT_EQ(pick(1, {key::kEnter}).first, "TA4");
}

TEST_F(PickitTest, ShorterDescriptionLeavesBlankRows) {
  std::string words;
  for (int i = 0; i < 27; ++i) words += "abcdefgh ";
  makeCatalogue({Product{}}, {"AAA|" + words, "BBB|Short."});
  pick(1, {key::kDown, key::kEnter});
  const ScreenImage& before = term->shots[term->shots.size() - 2];
  EXPECT_NE(text(before, 6, 28, 4), "    ");
  const ScreenImage& shot = term->shots.back();
  EXPECT_EQ(text(shot, 2, 28, 6), "Short.");
  for (int r = 3; r <= 6; ++r) EXPECT_EQ(text(shot, r, 28, 49), std::string(49, ' ')) << r;
}

TEST_F(PickitTest, FileTypeLookupReopensOnThePickedType) {
  Product util;
  util.name = "UTILITY ONE";
  util.type = "Utilities";
  Product game;
  game.name = "GAME ONE";
  game.type = "GAMES";
  makeCatalogue({util, game}, sampleTypes());
  // COMMS has no product: the message and the picker again. UTIL has none
  // either, but begins UTILITIES. Then GAMES, and Esc.
  term->queueKeys({key::kDown, key::kEnter, 'x',              // COMMS
                   key::kEnter, 'x',                          // COMMS again
                   'u', key::kEnter, key::kEsc,               // UTIL
                   'g', key::kEnter, key::kEsc, key::kEsc});  // GAMES
  fileTypeLookup();
  std::vector<std::string> seen;
  for (const ScreenImage& shot : term->shots) {
    if (text(shot, 23, 5, 10) == "Not found;")
      seen.push_back("not found");
    else if (text(shot, 2, 3, 4) == "Name")
      seen.push_back(shownName(shot));
    else if (text(shot, 0, 1, 20) == "     File Types     ")
      seen.push_back("picker:" + text(shot, highlighted(shot), 2, 5));
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"picker:BUSIN", "picker:COMMS", "not found", "picker:COMMS",
                                      "not found", "picker:COMMS", "picker:UTIL ", "UTILITY ONE",
                                      "picker:UTIL ", "picker:GAMES", "GAME ONE", "picker:GAMES"}));
  EXPECT_EQ(korven().alias(), table::Workspace::instance().current().alias());
  EXPECT_EQ(term->keysLeft(), 0u);
}

}  // namespace
}  // namespace tobrix::testing
