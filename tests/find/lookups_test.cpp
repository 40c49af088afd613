/*
 * Tests the lookups by name, vendor and library name from the typed prompt to the entry or message
 * that follows. SetUp stores names in mixed case and out of order, so a result shows both which
 * index was used and how the typed text was compared. Typed characters are keys like the others
 * and leave an image in term->shots, so a test must count them before it reaches the image of the
 * result.
 */
#include <gtest/gtest.h>

#include "find/find_choices.h"
#include "find_fixture.h"
#include "runtime/screen/keys.h"

namespace tobrix::testing {
namespace {

class LookupTest : public FindTest {
 protected:
  void SetUp() override {
    FindTest::SetUp();
    std::vector<Product> products;
    for (const char* name : {"Zmodem", "windex", "ARCHIVER", "Window Tool", "WINAMP", "Alpha"}) {
      Product p;
      p.name = name;
      products.push_back(p);
    }
    // The library index is built on catname as stored, without uppe, so a lower-case value stays
    // out of reach of the upper-cased search text.
    products[1].catname = "windex";  // stored in lower case
    products[3].catname = "WINTOOL";
    products[2].vendor = "Acme Archives";
    makeCatalogue(products);
  }
  // Hides the FindTest method of the same name, which skips images without the "Name" label. This
  // one keeps the prompt's images too, so a position in the result is the number of the key wait.
  std::vector<std::string> shownNames() const {
    std::vector<std::string> names;
    for (const ScreenImage& shot : term->shots) names.push_back(shownName(shot));
    return names;
  }
  static constexpr const char* kNotFound = "Not found; Strike any key to continue...";
};

TEST_F(LookupTest, NameLookupFindsThePrefixInAnyCaseAndPagesOnInNameOrder) {
  // The prompt's field, then the entry, then the entries after the matches.
  term->queueText("win");
  term->queueKeys({key::kEnter, 'n', 'n', 'n', key::kEsc});
  programNameLookup();
  ASSERT_GE(term->shots.size(), 1u);
  const ScreenImage& prompt = term->shots[0];
  EXPECT_EQ(text(prompt, 21, 2, 58), "Enter first few letters of the program's name:            ");
  EXPECT_EQ(attr(prompt, 21, 50), 0x70);  // the field, columns 50 to 59
  EXPECT_EQ(attr(prompt, 21, 59), 0x70);
  EXPECT_EQ(text(prompt, 22, 5, 52), "(Leave blank to browse programs starting from first)");
  const std::vector<std::string> all = shownNames();
  // The first four images belong to the prompt: w, i, n and Enter. Zmodem at the end shows that
  // paging goes on in name order and does not stop at the last match.
  const std::vector<std::string> names(all.begin() + 4, all.end());
  EXPECT_EQ(names, (std::vector<std::string>{"WINAMP", "windex", "Window Tool", "Zmodem"}));
}

TEST_F(LookupTest, TypedTextsFoundOrNot) {
  struct Case {
    void (*choice)();
    const char* typed;
    const char* first;  // the product shown, or "" for the not-found message
  };
  const Case cases[] = {
      {programNameLookup, "", "Alpha"},           // blank: the first product
      {programNameLookup, " win", ""},            // leading blanks are kept
      {programNameLookup, "wint", ""},            // no name begins with it
      {vendorLookup, "acme", "ARCHIVER"},         // upper-cased against uppe(vendor)
      {vendorLookup, "Zz", ""},                   //
      {libraryNameLookup, "win", "Window Tool"},  // WINTOOL; windex is lower case
      {libraryNameLookup, "windex", ""},
  };
  for (const Case& c : cases) {
    term->shots.clear();
    term->queueText(c.typed);
    // Esc serves both outcomes: it leaves the entry that was found, or is the key that dismisses
    // the message.
    term->queueKeys({key::kEnter, key::kEsc});
    c.choice();
    // A key wait for each typed character and Enter, then the result.
    ASSERT_EQ(term->shots.size(), std::string(c.typed).size() + 2) << c.typed;
    const ScreenImage& after = term->shots.back();
    if (*c.first) {
      EXPECT_EQ(shownName(after), c.first) << c.typed;
    } else {
      EXPECT_EQ(text(after, 23, 5, 40), kNotFound) << c.typed;
      EXPECT_EQ(text(after, 21, 2, 5), "Enter") << "the menu's prompt stays";
    }
    // The key after the message or the entry was used up; nothing is left.
    EXPECT_EQ(term->keysLeft(), 0u);
  }
}

TEST_F(LookupTest, PromptsAndFieldsOfVendorAndLibraryLookups) {
  struct Case {
    void (*choice)();
    const char* prompt;
    int field;
    const char* hint;
  };
  const Case cases[] = {
      {vendorLookup, "Enter the first few letters of the vendor's name: ", 53,
       "(Leave blank to browse starting from first vendor)"},
      {libraryNameLookup, "Enter first few letters of the programs' library name: ", 58,
       "(Leave blank to browse starting with first file)"},
  };
  for (const Case& c : cases) {
    term->shots.clear();
    screen().clear();
    term->queueKeys({key::kEsc});
    c.choice();
    ASSERT_EQ(term->shots.size(), 1u);
    const ScreenImage& shot = term->shots[0];
    const std::string prompt = c.prompt;
    EXPECT_EQ(text(shot, 21, 2, prompt.size()), prompt);
    // The field is ten columns wide and both neighbours must keep the normal colour. For the
    // vendor, the prompt's 50 characters fill columns 2 to 51, 52 is a gap, and the field covers
    // 53 to 62.
    EXPECT_EQ(attr(shot, 21, c.field - 1), 0x17);
    EXPECT_EQ(attr(shot, 21, c.field), 0x70);
    EXPECT_EQ(attr(shot, 21, c.field + 9), 0x70);
    EXPECT_EQ(attr(shot, 21, c.field + 10), 0x17);
    EXPECT_EQ(text(shot, 22, 5, std::string(c.hint).size()), c.hint);
  }
}

TEST_F(LookupTest, EscInTheFieldReturnsWithoutSearching) {
  term->queueText("zz");
  term->queueKeys({key::kEsc});
  programNameLookup();
  // Two letters and Esc make three waits. No name begins with zz, so a search would have added a
  // fourth wait and put "Not found" in row 23.
  EXPECT_EQ(term->shots.size(), 3u);  // only the field's key waits
  EXPECT_EQ(screen().rowText(23, 5, 9), "         ");
}

TEST_F(LookupTest, AMissingIndexFileGivesTheOpenErrorPrompt) {
  // makeCatalogue has closed its index files, so the missing file is noticed only when the lookup
  // opens it.
  std::filesystem::remove(path("VENDOR.NTX"));
  EXPECT_ANY_THROW(vendorLookup());
  EXPECT_NE(prompted_.find("open error"), std::string::npos) << prompted_;
}

}  // namespace
}  // namespace tobrix::testing
