#include <gtest/gtest.h>

#include "find/custedit.h"
#include "find/find_choices.h"
#include "find/trimmed_text.h"
#include "find_fixture.h"
#include "reports/creport.h"
#include "runtime/screen/keys.h"

namespace tobrix::testing {
namespace {

using table::MemoFormat;

// A catalogue from a damaged disc: the second description points far past
// the end of the memo file, the third at no block at all ("12ab!"), and the
// last is a description of 1.3 MB with a word deep inside it.
class DamagedMemoTest : public FindTest {
 protected:
  void SetUp() override {
    FindTest::SetUp();
    while (big_.size() < 1250 * 1000) big_ += "filler words of a long description ";
    big_ += "quokka ";
    while (big_.size() < 1300 * 1000) big_ += "more filler after the word ";
    const char* names[] = {"Alpha", "Broken", "Garbled", "Zebra", "Huge"};
    const char* descriptions[] = {"A plain product.", "lost", "lost", "Feeds the zebrafish.", ""};
    for (int i = 0; i < 5; ++i) {
      Product p;
      p.name = names[i];
      p.catname = find::upperTrimmed(names[i]);
      p.descriptio = i == 4 ? big_ : descriptions[i];
      products_.push_back(p);
    }
  }

  // Writes the catalogue in the memo layout asked for, with the disk
  // numbers the listings print, damages it and opens it as the program
  // does.
  void makeDamagedCatalogue(MemoFormat format) {
    table::Workspace::instance().closeAll();
    makeCatalogue(products_);  // the type table and the index files
    table::Workspace::instance().closeAll();
    table::FieldList fields = catalogueFields();
    fields.push_back(field("DISKNUM", 'N', 3));
    std::vector<std::vector<std::string>> rows;
    for (const Product& p : products_) {
      rows.push_back({p.name, p.catname, p.reldate, p.vendor, p.adddate, p.address1, p.address2,
                      p.address3, p.goodaddres, p.country, p.phones, p.web, p.type, p.price,
                      p.filesize, p.descriptio, p.advert, "1"});
    }
    makeTable("TOBRIX", fields, rows);
    if (format == MemoFormat::DBase4) rewriteAsDBase4("TOBRIX");
    setFieldBytes("TOBRIX", 2, "DESCRIPTIO", "999999");
    setFieldBytes("TOBRIX", 3, "DESCRIPTIO", "12ab!");
    table::Workspace& ws = table::Workspace::instance();
    ws.select(2);
    ws.use("DBTYPES").setIndex("DBTYPES");
    ws.select(1);
    ws.use("TOBRIX", "KORVEN").goTop();
  }

  // The description's first row on each entry shown, trimmed.
  std::vector<std::string> shownDescriptions() const {
    std::vector<std::string> rows;
    for (const ScreenImage& shot : term->shots) {
      if (text(shot, 2, 3, 4) != "Name") continue;
      std::string row = text(shot, 10, 3, 74);
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    return rows;
  }

  std::string big_;
  std::vector<Product> products_;
};

TEST_F(DamagedMemoTest, EntryListingAndSearchGoOnPastUnreadableAndLongMemos) {
  for (MemoFormat format : {MemoFormat::DBase3, MemoFormat::DBase4}) {
    SCOPED_TRACE(format == MemoFormat::DBase3 ? "dBASE III" : "dBASE IV");
    makeDamagedCatalogue(format);

    // The entries, paged from the first to the last: the damaged
    // descriptions are empty, the long one is there.
    term->shots.clear();
    term->queueKeys({'n', 'n', 'n', 'n', key::kEsc});
    CUSTEDIT("");
    EXPECT_EQ(shownNames(),
              (std::vector<std::string>{"Alpha", "Broken", "Garbled", "Zebra", "Huge"}));
    const std::vector<std::string> descriptions = shownDescriptions();
    ASSERT_EQ(descriptions.size(), 5u);
    EXPECT_EQ(descriptions[0], "A plain product.");
    EXPECT_EQ(descriptions[1], "");
    EXPECT_EQ(descriptions[2], "");
    EXPECT_EQ(descriptions[3], "Feeds the zebrafish.");
    EXPECT_EQ(descriptions[4].substr(0, 35), "filler words of a long description ");

    // Choice 8 finds a word in a record after the damaged ones, and one
    // 1.25 MB into the long description.
    for (const auto& [word, name] :
         {std::pair{"zebrafish", "Zebra"}, std::pair{"quokka", "Huge"}}) {
      screen().clear();
      term->shots.clear();
      term->queueText(word);
      term->queueKeys({key::kEnter, key::kEsc});
      freeTextSearch();
      EXPECT_EQ(shownNames(), std::vector<std::string>{name}) << word;
    }

    // Listing 1 is written whole, a damaged description as none.
    term->queueText("1");
    term->queueKeys({key::kEsc});
    CREPORT();
    const std::string listing = readFile(path("TYPELIST.TXT"));
    EXPECT_TRUE(listing.ends_with("\x1A"));
    for (const char* line :
         {"\r\nALPHA.ZIP     01/01/95    1    A plain product.\r\n",
          "\r\nBROKEN.ZIP    01/01/95    1    \r\n", "\r\nGARBLED.ZIP   01/01/95    1    \r\n",
          "\r\nHUGE.ZIP      01/01/95    1    filler words of a long ",
          "\r\nZEBRA.ZIP     01/01/95    1    Feeds the zebrafish."}) {
      EXPECT_NE(listing.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(prompted_, "");
  }
}

}  // namespace
}  // namespace tobrix::testing
