/*
 * Drives the detail screen, CUSTEDIT, through scripted keys and compares what it showed. A test
 * writes its own catalogue, queues the whole key script and only then calls CUSTEDIT, which
 * returns once a key such as Esc or x leaves the entry. The number of images in term->shots
 * therefore equals the number of keys read, and the tests use that to tie an image to a key. Texts
 * that appear between two key waits are looked up in term->presented instead.
 */
#include "find/custedit.h"

#include <gtest/gtest.h>

#include "find_fixture.h"
#include "runtime/screen/keys.h"

namespace tobrix::testing {
namespace {

class CusteditTest : public FindTest {
 protected:
  // pad counts bytes and cuts longer text, so inside must be plain ASCII of at most 78 characters;
  // with a bar at either end the row then fills columns 0 to 79.
  static std::string framed(const std::string& inside) { return "║" + pad(inside, 78) + "║"; }
};

TEST_F(CusteditTest, EntryIsLaidOutCellForCell) {
  Product p;
  p.name = "DISKMAP";
  p.catname = "DISKMAP";
  p.reldate = "19960402";
  p.vendor = "Corvid Bay Software";
  p.adddate = "19960618";
  p.address1 = "1140 Marrow Lane";
  p.address2 = "Port Alder, WA 98361";
  p.address3 = "Suite 4";
  p.goodaddres = "M";
  p.country = "USA";
  p.phones = "(360) 555-0143";
  p.web = "www.corvidbay.example.com";
  p.type = "UTILITIES";
  p.price = "$15";
  p.filesize = "48211";
  p.descriptio = "Draws a map of your disk.";
  p.advert = "Registered users get the report option.";
  makeCatalogue({p});
  term->queueKeys({key::kEsc});
  CUSTEDIT("");
  ASSERT_EQ(term->shots.size(), 1u);
  const ScreenImage& shot = term->shots[0];

  const std::string title = " Tobrix Products Directory, Test Edition ";
  // 39 less half the 39 characters of title and notice, rounded up.
  const std::vector<std::string> expected = {
      "╔" + repeated("═", 18) + title + repeated("═", 19) + "╗",
      framed(""),
      framed("  Name " + pad("DISKMAP", 30) + " Filename " + pad("DISKMAP.zip", 12) +
             " Released 04/02/96"),
      framed("  Vendor  " + pad(p.vendor, 35) + " Entry last updated 06/18/96"),
      framed("  Address " + pad(p.address1, 35) + " Moved, no forwarding address "),
      framed("          " + pad(p.address2, 35)),
      framed("          " + pad(p.address3, 35) + " " + pad("USA", 20)),
      framed("  Phone " + pad(p.phones, 40)),
      framed("  Web " + pad(p.web, 40)),
      framed("  Type " + pad("UTILITIES", 18) + " Price " + pad("$15", 15) + " File size " +
             "   48211"),
      framed("  " + pad(p.descriptio, 74)),
      framed(""),
      framed(""),
      framed(""),
      framed(std::string(19, ' ') + "Additional Product Information:"),
      framed("  " + pad(p.advert, 74)),
  };
  // expected holds rows 0 to 15, its index being the screen row. The loop after it covers rows 16
  // to 22, which stay empty because the advert needs only one of its eight rows.
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(row(shot, r), expected[r]) << r;
  for (int r = 16; r <= 22; ++r) EXPECT_EQ(row(shot, r), framed("")) << r;
  EXPECT_EQ(row(shot, 23),
            framed("N,PgDn,CR-Next P,PgUp-Previous M-More Info V-View Contents C-Copy X,Esc-Exit"));
  EXPECT_EQ(row(shot, 24), "╚" + repeated("═", 78) + "╝");

  // Colours: labels and frame NORM, title and heading HI, fields black on
  // white, memo lines and the key line REVERSE.
  struct Cell {
    int r, c;
    std::uint8_t attribute;
  };
  // The pairs sit on the edges of fields: memo text runs from column 3 to 76, so 76 is 0x70 and 77
  // is back to 0x17. The title's colour starts at column 19, on the blank before its first letter.
  for (const Cell& c :
       {Cell{0, 0, 0x17}, Cell{0, 19, 0x1E}, Cell{2, 3, 0x17}, Cell{2, 8, 0x70}, Cell{2, 38, 0x17},
        Cell{2, 48, 0x70}, Cell{4, 47, 0x17}, Cell{9, 59, 0x70}, Cell{10, 3, 0x70},
        Cell{13, 76, 0x70}, Cell{13, 77, 0x17}, Cell{14, 20, 0x1E}, Cell{15, 3, 0x70},
        Cell{22, 76, 0x70}, Cell{23, 1, 0x70}, Cell{23, 77, 0x70}}) {
    EXPECT_EQ(attr(shot, c.r, c.c), c.attribute) << c.r << "," << c.c;
  }
}

TEST_F(CusteditTest, AddressStatusAndProductNotOnDisc) {
  struct Case {
    const char* code;
    const char* status;
  };
  // Only the capitals N, M and U give a text. Y, an empty code, the unknown Q and the lower-case u
  // must all give 29 blanks, which also proves that the status of the entry before is wiped.
  const Case cases[] = {
      {"Y", "                             "}, {"N", "Last known data for vendor   "},
      {"M", "Moved, no forwarding address "}, {"U", "Vendor unknown to Post Office"},
      {"", "                             "},  {"Q", "                             "},
      {"u", "                             "}};
  std::vector<Product> products;
  for (const Case& c : cases) {
    Product p;
    p.goodaddres = c.code;
    p.catname = "";
    products.push_back(p);
  }
  makeCatalogue(products);
  // Six n keys walk through the seven records. The seventh entry is then redrawn after v and again
  // after V before Esc leaves, which makes 7 + 2 = 9 key waits.
  for (std::size_t i = 0; i + 1 < products.size(); ++i) term->queueKeys({'n'});
  term->queueKeys({'v', 'V', key::kEsc});
  CUSTEDIT("");
  ASSERT_EQ(term->shots.size(), products.size() + 2);
  for (std::size_t i = 0; i < products.size(); ++i) {
    EXPECT_EQ(text(term->shots[i], 4, 47, 29), cases[i].status) << "code '" << cases[i].code << "'";
    EXPECT_EQ(text(term->shots[i], 2, 39, 22), "Product not on disc   ");
    EXPECT_EQ(text(term->shots[i], 2, 61, 8), "Released");
  }
  // V without an archive only draws the entry again.
  EXPECT_EQ(row(term->shots.back(), 2), row(term->shots[products.size() - 1], 2));
}

TEST_F(CusteditTest, ShorterTextsLeaveNoLinesOfTheEntryBefore) {
  Product four, two;
  four.name = "FOUR";
  // Two words of 70 letters do not fit in the 74 columns of a memo row, so each word takes a row
  // of its own: a to d fill rows 10 to 13, e and f only 10 and 11.
  four.descriptio = std::string(70, 'a') + " " + std::string(70, 'b') + " " + std::string(70, 'c') +
                    " " + std::string(70, 'd');
  four.advert = "Advert of four.";
  two.name = "TWO";
  two.descriptio = std::string(70, 'e') + " " + std::string(70, 'f');
  makeCatalogue({four, two});
  term->queueKeys({'n', key::kEsc});
  CUSTEDIT("");
  ASSERT_EQ(term->shots.size(), 2u);
  EXPECT_EQ(text(term->shots[0], 13, 3, 4), "dddd");
  const ScreenImage& shot = term->shots[1];
  EXPECT_EQ(text(shot, 11, 3, 4), "ffff");
  // The range takes in row 14 as well: TWO has no advert, so the heading "Additional Product
  // Information:" must go along with the text below it.
  for (int r = 12; r <= 22; ++r) EXPECT_EQ(row(shot, r), framed("")) << r;
}

TEST_F(CusteditTest, NextPreviousHomeEndAndTheLastEntry) {
  std::vector<Product> products(4);
  for (int i = 0; i < 4; ++i) products[i].name = "P" + std::to_string(i + 1);
  makeCatalogue(products);
  // P at the first, then forward past the end; Esc only dismisses the
  // message; End, Home, Up, Enter, PgDn, PgUp.
  term->queueKeys({'p', key::kPgDn, key::kDown, 'N', 'n', key::kEsc, key::kEnd, key::kHome,
                   key::kUp, key::kEnter, key::kPgDn, key::kPgUp, 'x'});
  CUSTEDIT("");
  std::vector<std::string> shown;
  for (const ScreenImage& shot : term->shots) shown.push_back(shownName(shot));
  // Thirteen keys give thirteen images, each taken before its key acts. The first P1 is the
  // opening screen and the second follows p, which cannot go back further. Of the P4 images in a
  // row, the first is the entry reached by N, the second the message, the third the entry after
  // Esc, and the fourth the result of End.
  const std::vector<std::string> expected = {"P1", "P1", "P2", "P3", "P4", "P4", "P4",
                                             "P4", "P1", "P1", "P2", "P3", "P2"};
  EXPECT_EQ(shown, expected);
  // The message waits on the last entry with the key line replaced.
  const ScreenImage& message = term->shots[5];
  EXPECT_EQ(row(message, 23), framed("Last matching entry. Strike any key to continue..."));
  EXPECT_EQ(attr(message, 23, 1), 0x17);
  // The last move was PgUp from P3, and x leaves the record pointer where the screen was. The
  // failed skip past P4 must not have left the table at end of file.
  EXPECT_EQ(korven().recno(), 2u);
  EXPECT_FALSE(korven().eof());
}

TEST_F(CusteditTest, SearchTextsReachTheTerminalBeforeTheSkip) {
  std::vector<Product> products(3);
  for (int i = 0; i < 3; ++i) products[i].name = "P" + std::to_string(i + 1);
  makeCatalogue(products);
  term->queueKeys({'n', 'p', key::kEsc});
  CUSTEDIT("");
  // Presented while the old entry still stands: a long skip shows its work.
  auto presentedOver = [&](const std::string& text, const std::string& name) {
    for (const ScreenImage& shot : term->presented) {
      if (row(shot, 23) == framed(text) && shownName(shot) == name) return true;
    }
    return false;
  };
  EXPECT_TRUE(presentedOver("Searching for next entry...", "P1"));
  EXPECT_TRUE(presentedOver("Searching for previous entry...", "P2"));
}

TEST_F(CusteditTest, KeysTypedAheadOfTheRedrawAreDropped) {
  makeCatalogue(std::vector<Product>(3));
  // If this x were taken as a command it would leave the entry at once, with record 1 current and
  // both queued keys unread; the two checks at the end would then fail.
  term->typeAhead("x");
  term->queueKeys({'n', key::kEsc});
  CUSTEDIT("");
  EXPECT_EQ(korven().recno(), 2u);
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(CusteditTest, AtEndOfFileReturnsAtOnceOnAClearedScreen) {
  makeCatalogue({Product{}});
  // Something has to be on the screen beforehand, or the blank cells checked below would prove
  // nothing about clearing.
  screen().writeAt(5, 5, "menu");
  korven().skip(1);
  ASSERT_TRUE(korven().eof());
  CUSTEDIT("");
  EXPECT_TRUE(term->shots.empty());
  EXPECT_EQ(screen().rowText(5, 5, 4), "    ");
}

TEST_F(CusteditTest, MoreInfoScrollsTheAdvertInRowsFifteenToTwentyTwo) {
  Product p;
  std::string advert;
  for (int i = 1; i <= 12; ++i) advert += "Line " + std::to_string(i) + "\r\n";
  p.advert = advert;
  makeCatalogue({p});
  term->queueKeys({'m', key::kDown, key::kEsc, key::kEsc});
  CUSTEDIT("");
  ASSERT_EQ(term->shots.size(), 4u);
  EXPECT_EQ(text(term->shots[2], 15, 3, 7), "Line 2 ");
  EXPECT_EQ(text(term->shots[2], 22, 3, 7), "Line 9 ");
  EXPECT_EQ(attr(term->shots[2], 15, 3), 0x70);
  // Back on the entry, redrawn from the first line.
  EXPECT_EQ(text(term->shots[3], 15, 3, 7), "Line 1 ");
  EXPECT_EQ(text(term->shots[3], 23, 1, 6), "N,PgDn");
}

}  // namespace
}  // namespace tobrix::testing
