/*
 * Exports a small table, and then a 5000-record one, as fixed-width or delimited text and compares
 * the bytes of the resulting file. The fixture builds the table before each test, and a helper
 * opens it, applies order and filter, and returns the whole output.
 */
#include "runtime/table/area/table_copy.h"
#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

class ExportTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // The leading "*" in the third row is an extra item ahead of its six field values; the row is
    // still expected in the exports.
    makeTable("T",
              {field("NAME", 'C', 6), field("DAY", 'D', 8), field("AMT", 'N', 6, 2),
               field("OK", 'L', 1), field("NOTE", 'M', 10), field("CODE", 'C', 3)},
              {{" ab", "19990102", "12.5", "T", "memo text", "x"},
               {"", "", "0", "F", "", "q\"c"},
               {"*", "a,b", "20000101", "-1.5", "T", "", ""}});
  }
  std::string exported(TextFormat format, const char* filter = "", const char* order = "") {
    WorkArea& area = use("T");
    if (*order) area.indexOn(order, path("ORDER.NTX"));
    area.setFilter(filter);
    copyToText(area, path("OUT.TXT"), format);
    return readFile(path("OUT.TXT"));
  }
};

// The memo field is left out, and a single 0x1A follows the last line.
TEST_F(ExportTest, ColumnarLinesHoldTheStorageForms) {
  EXPECT_EQ(exported(TextFormat::Sdf),
            " ab   19990102 12.50Tx  \r\n"
            "      "
            "        "
            "  0.00"
            "F"
            "q\"c\r\n"
            "a,b   20000101 -1.50T   \r\n"
            "\x1A");
}

// Trailing blanks go but leading ones stay, an empty date leaves nothing between its commas, and a
// quote inside a text is not doubled.
TEST_F(ExportTest, DelimitedItemsAreTrimmedAndQuoted) {
  EXPECT_EQ(exported(TextFormat::Delimited),
            "\" ab\",19990102,12.50,T,\"x\"\r\n"
            "\"\",,0.00,F,\"q\"c\"\r\n"
            "\"a,b\",20000101,-1.50,T,\"\"\r\n"
            "\x1A");
}

TEST_F(ExportTest, FilterAndOrderAreHonoured) {
  EXPECT_EQ(exported(TextFormat::Delimited, "amt <> 0", "name"),
            "\" ab\",19990102,12.50,T,\"x\"\r\n"
            "\"a,b\",20000101,-1.50,T,\"\"\r\n"
            "\x1A");
  // The blank name sorts ahead of " ab", so six spaces come first.
  EXPECT_EQ(exported(TextFormat::Sdf, "", "name").substr(0, 6), "      ");
}

TEST_F(ExportTest, NothingExportedIsAnEmptyFile) {
  writeFile(path("OUT.TXT"), "old contents");
  // With no matching record even the 0x1A is absent, and the old contents are gone.
  EXPECT_EQ(exported(TextFormat::Sdf, "amt > 100"), "");
  EXPECT_EQ(exported(TextFormat::Delimited, "amt > 100"), "");
}

TEST_F(ExportTest, ManyRecordsStreamThroughTheBuffer) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back({std::to_string(i), "", "1", "T", "", "abc"});
  makeTable("BIG",
            {field("NAME", 'C', 6), field("DAY", 'D', 8), field("AMT", 'N', 6, 2),
             field("OK", 'L', 1), field("NOTE", 'M', 10), field("CODE", 'C', 3)},
            rows);
  WorkArea& area = use("BIG");
  EXPECT_EQ(copyToText(area, path("BIG.TXT"), TextFormat::Sdf), 5000u);
  std::string out = readFile(path("BIG.TXT"));
  // Each line takes 6+8+6+1+3 bytes plus CR LF, 26 in all; the extra byte is the end mark.
  EXPECT_EQ(out.size(), 5000u * 26 + 1);
  EXPECT_EQ(out.substr(26 * 4999, 26),
            "4999  "
            "        "
            "  1.00"
            "T"
            "abc\r\n");
  EXPECT_TRUE(area.eof());
}

}  // namespace
}  // namespace tobrix::table::testing
