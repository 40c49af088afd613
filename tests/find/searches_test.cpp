#include <gtest/gtest.h>

#include "find/find_choices.h"
#include "find_fixture.h"
#include "runtime/screen/keys.h"

namespace tobrix::testing {
namespace {

class SearchTest : public FindTest {
 protected:
  static Product named(const char* name) {
    Product p;
    p.name = name;
    return p;
  }
};

TEST_F(SearchTest, ChangeDateSearchStartsHalfAYearBackWithThePresetDate) {
  std::vector<Product> products;
  for (int back : {10, 400, 179, 181, 90}) {
    Product p = named(("BACK" + std::to_string(back)).c_str());
    p.adddate = dtos(today() - back);
    products.push_back(p);
  }
  makeCatalogue(products);
  // Past the newest: the last-entry message, then the newest again.
  term->queueKeys({key::kEnter, 'n', 'n', 'n', key::kEsc, key::kEsc});
  changeDateSearch();
  const ScreenImage& prompt = term->shots[0];
  EXPECT_EQ(text(prompt, 21, 2, 37), "Enter date to start search:  " + dtoc(today() - 180));
  EXPECT_NE(attr(prompt, 21, 30), 0x70);
  EXPECT_EQ(attr(prompt, 21, 31), 0x70);
  EXPECT_EQ(attr(prompt, 21, 38), 0x70);
  EXPECT_EQ(text(prompt, 22, 5, 39), "(Leave blank to start from most recent)");
  EXPECT_EQ(shownNames(),
            (std::vector<std::string>{"BACK179", "BACK90", "BACK10", "BACK10", "BACK10"}));
  EXPECT_FALSE(table::Workspace::instance().softSeek());
}

TEST_F(SearchTest, ReleaseDateSearchCases) {
  std::vector<Product> products;
  for (const char* date : {"19960101", "19050101", "        ", "19041231", "19980101"}) {
    Product p = named(("REL" + std::string(date)).c_str());
    p.reldate = date;
    products.push_back(p);
  }
  makeCatalogue(products);
  struct Case {
    std::vector<int> keys;  // typed into the field and on the detail screen
    std::vector<std::string> shown;
  };
  auto keys = [](std::string typed, std::initializer_list<int> more) {
    std::vector<int> k(typed.begin(), typed.end());
    k.insert(k.end(), more);
    return k;
  };
  const Case cases[] = {
      // 01/01/05 is 1905; the field is left by typing into its last place.
      {keys("010105", {'n', key::kEsc}), {"REL19050101", "REL19960101"}},
      // Blanked: the latest release, then the last-entry message, then older.
      {keys("", {key::kCtrlY, key::kEnter, 'n', 'x', 'p', key::kEsc}),
       {"REL19980101", "REL19980101", "REL19980101", "REL19960101"}},
      // Later than every release: no entry and no message.
      {keys("010199", {}), {}},
      // A date that does not exist cannot be left; Esc gives up.
      {keys("023096", {key::kEnter, key::kEsc}), {}},
  };
  for (const Case& c : cases) {
    term->shots.clear();
    screen().clear();
    for (int k : c.keys) term->queueKeys({k});
    releaseDateSearch();
    EXPECT_EQ(shownNames(), c.shown);
    EXPECT_EQ(term->keysLeft(), 0u);
    EXPECT_FALSE(table::Workspace::instance().softSeek());
    for (const ScreenImage& shot : term->shots) EXPECT_NE(text(shot, 23, 5, 10), "Not found;");
  }
}

TEST_F(SearchTest, FreeTextSearchOffersMatchesInTableOrderOnly) {
  std::vector<Product> products = {named("Alpha"), named("DiskMap"), named("Beta"),
                                   named("Gamma"), named("Delta"),   named("Omega")};
  products[2].advert = "Comes on one floppy disk.";
  products[3].vendor = "Disk Doctors";
  products[4].descriptio = "Lists files.";
  products[5].price = "$5 per DISK";
  // A name that fills its field runs straight into the vendor.
  products[4].name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  products[4].vendor = "Wonder Works";
  makeCatalogue(products);
  term->queueText("disk");
  // End, Home, next past the last match (Esc only dismisses), previous.
  term->queueKeys(
      {key::kEnter, 'n', 'n', 'n', 'n', key::kEsc, key::kEnd, key::kHome, 'p', key::kEsc});
  freeTextSearch();
  EXPECT_EQ(text(term->shots[0], 21, 5, 49), "Enter characters, word, or phrase to search for: ");
  EXPECT_EQ(attr(term->shots[0], 21, 54), 0x70);
  EXPECT_EQ(attr(term->shots[0], 21, 68), 0x70);
  EXPECT_NE(attr(term->shots[0], 21, 69), 0x70);
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"DiskMap", "Beta", "Gamma", "Omega", "Omega",
                                                    "Omega", "Omega", "DiskMap", "DiskMap"}));
  EXPECT_TRUE(korven().filterText().empty());
  EXPECT_FALSE(korven().indexed());

  term->shots.clear();
  screen().clear();
  term->queueText("1234won");
  term->queueKeys({key::kEnter, key::kEsc});
  freeTextSearch();
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"}));
}

TEST_F(SearchTest, BlankTextFindsNothingAndLeavesNoFilter) {
  makeCatalogue({named("Zeta"), named("Alpha")});
  term->queueKeys({key::kEnter, 'x'});
  freeTextSearch();
  EXPECT_EQ(text(term->shots.back(), 22, 5, 40), "Not found; Strike any key to continue...");
  EXPECT_TRUE(korven().filterText().empty());
  // The next name lookup is as if no search had been made.
  term->shots.clear();
  screen().clear();
  term->queueKeys({key::kEnter, key::kEsc});
  programNameLookup();
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Alpha"}));
  EXPECT_FALSE(table::Workspace::instance().softSeek());
}

}  // namespace
}  // namespace tobrix::testing
