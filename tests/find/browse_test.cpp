/*
 * Drives the product list with scripted keys and compares the captured screens with expected text
 * and colours. The fixture leaves the catalogue in record order, so a test that calls BROWSE
 * directly first selects the TYPE index and goes to the top. Keys are queued before the call
 * because the call itself reads them, and the terminal keeps one screen for each key wait.
 */
#include "find/browse.h"

#include <gtest/gtest.h>

#include "find/find_choices.h"
#include "find_fixture.h"
#include "runtime/screen/keys.h"

namespace tobrix::testing {
namespace {

class BrowseTest : public FindTest {
 protected:
  void SetUp() override {
    FindTest::SetUp();
    std::vector<Product> products;
    // The number in each name is its record number, so type order reads BUSINESS 3, GAMES 2, GAMES
    // 4, UTILITIES 1.
    for (const char* type : {"UTILITIES", "GAMES", "BUSINESS", "GAMES"}) {
      Product p;
      p.type = type;
      p.name = std::string(type) + " " + std::to_string(products.size() + 1);
      products.push_back(p);
    }
    // Record 2 departs from the default size and date, so its list row must show 0 and 04/02/96
    // where the others show 1000 and 01/01/95.
    products[1].filesize = "0";
    products[1].reldate = "19960402";
    makeCatalogue(products);
  }
};

TEST_F(BrowseTest, ListIsLaidOutInTypeOrderFromTheCurrentRecord) {
  korven().setIndex("TYPE");
  korven().goTop();
  term->queueKeys({key::kEsc});
  BROWSE();
  const ScreenImage& shot = term->shots.back();
  const std::string title = "Tobrix Products Directory, Test Edition";  // 39: from column 20
  EXPECT_EQ(row(shot, 0), std::string(20, ' ') + title + std::string(21, ' '));
  EXPECT_EQ(row(shot, 1),
            pad("Product Type       │ Product Name                   │ Date     │ Size",
                80 + 3 * 2));  // the three │ are three bytes each in UTF-8
  // The columns and separators take 18 + 3 + 30 + 3 + 8 + 3 + 8 = 73 cells; seven blanks fill the
  // row to 80.
  EXPECT_EQ(row(shot, 2), repeated("═", 18) + "═╤═" + repeated("═", 30) + "═╤═" + repeated("═", 8) +
                              "═╤═" + repeated("═", 8) + std::string(7, ' '));
  EXPECT_EQ(row(shot, 3),
            pad("BUSINESS           │ BUSINESS 3                     │ 01/01/95 │     1000", 86));
  EXPECT_EQ(row(shot, 4),
            pad("GAMES              │ GAMES 2                        │ 04/02/96 │        0", 86));
  // Four records fill rows 3 to 6, so row 7 is the first empty one.
  EXPECT_EQ(row(shot, 7), std::string(80, ' '));
  EXPECT_EQ(row(shot, 23),
            pad("        Select with arrow keys PgUp,PgDn, etc., then press <Enter> Key.", 80));
  EXPECT_EQ(row(shot, 24),
            pad("        0 file size means the product is not in your library or update.", 80));
  struct Cell {
    int r, c;
    std::uint8_t attribute;
  };
  // The bar on the current row covers the type column, 0 to 17, and ends before the blank at 18.
  for (const Cell& c :
       {Cell{0, 0, 0x17}, Cell{0, 20, 0x1E}, Cell{0, 79, 0x17}, Cell{1, 0, 0x17}, Cell{3, 0, 0x70},
        Cell{3, 17, 0x70}, Cell{3, 18, 0x17}, Cell{3, 21, 0x17}, Cell{4, 0, 0x17},
        Cell{22, 79, 0x17}, Cell{23, 0, 0x70}, Cell{24, 79, 0x70}}) {
    EXPECT_EQ(attr(shot, c.r, c.c), c.attribute) << c.r << "," << c.c;
  }
}

TEST_F(BrowseTest, OnTwentyFourRowsBothHelpLinesStayAndTheHeadingsLineGivesWay) {
  korven().setIndex("TYPE");
  korven().goTop();
  term->setSize(24, 80);
  term->queueKeys({key::kEsc});
  BROWSE();
  const std::vector<std::string> shown = term->terminalLines();
  ASSERT_EQ(shown.size(), 24u);
  // Without the double rule under the headings, everything below moves up one: list row 3 to 2,
  // help rows 23 and 24 to 22 and 23.
  EXPECT_EQ(shown[1].substr(0, 12), "Product Type");
  EXPECT_EQ(shown[2].substr(0, 8), "BUSINESS");
  EXPECT_EQ(shown[22],
            pad("        Select with arrow keys PgUp,PgDn, etc., then press <Enter> Key.", 80));
  EXPECT_EQ(shown[23],
            pad("        0 file size means the product is not in your library or update.", 80));
}

TEST_F(BrowseTest, MonochromeListOnABlueTopRow) {
  memvars().assign("NORM", Value::character("w/n"));
  memvars().assign("HI", Value::character("+wu/n"));
  korven().setIndex("TYPE");
  korven().goTop();
  term->queueKeys({key::kEsc});
  BROWSE();
  const ScreenImage& shot = term->shots.back();
  EXPECT_EQ(attr(shot, 0, 0), 0x17);
  EXPECT_EQ(attr(shot, 0, 79), 0x17);
  for (int r : {1, 2, 4, 22}) EXPECT_EQ(attr(shot, r, 40), 0x07) << r;
}

TEST_F(BrowseTest, ListReopensOnTheProductTheDetailScreenShowedLast) {
  // Down and Enter: GAMES 2 in detail; n to GAMES 4; Esc; the list from
  // GAMES 4, which Esc leaves.
  term->queueKeys({key::kDown, key::kEnter, 'n', key::kEsc, key::kEsc});
  browseByType();
  std::vector<std::string> seen;
  for (const ScreenImage& shot : term->shots) {
    // In the list, row 2 holds the rule, so "Name" there marks a detail screen.
    if (text(shot, 2, 3, 4) == "Name") {
      seen.push_back("detail " + shownName(shot));
    } else {
      std::string first = text(shot, 3, 21, 30);
      seen.push_back("list " + first.substr(0, first.find_last_not_of(' ') + 1));
    }
  }
  // Down moves the bar without scrolling, so the first two shots both start with BUSINESS 3.
  EXPECT_EQ(seen, (std::vector<std::string>{"list BUSINESS 3", "list BUSINESS 3", "detail GAMES 2",
                                            "detail GAMES 4", "list GAMES 4"}));
  EXPECT_EQ(korven().recno(), 4u);
  EXPECT_EQ(term->keysLeft(), 0u);
}

}  // namespace
}  // namespace tobrix::testing
