#pragma once

#include <string>

#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {

// A catalogue CAT of one record and a supplement MORE of two (the second
// marked deleted) whose fields match some of the catalogue's by name, in
// another order and width; expectMerged checks the catalogue holds both.
class AppendTest : public TableTest {
 protected:
  void makeCatalogue() {
    makeTable("CAT",
              {field("NAME", 'C', 10), field("NOTE", 'M', 10), field("NUM", 'N', 5),
               field("EXTRA", 'C', 3)},
              {{"first", "first memo", "1", "ex"}});
  }
  void makeSupplement() {
    makeTable("MORE",
              {field("OTHER", 'C', 4), field("NUM", 'N', 8, 2), field("NAME", 'C', 5),
               field("NOTE", 'M', 10)},
              {{"zz", "12.00", "added", std::string(1300, 's') + "|end"},
               {"*", "yy", "-4.00", "gone", "short"}});
  }
  void expectMerged() {
    WorkArea& area = use("CAT");
    ASSERT_EQ(area.recordCount(), 3u);
    area.goTo(1);
    EXPECT_EQ(area.field("note").text(), "first memo");
    area.goTo(2);
    EXPECT_EQ(area.field("name").text(), "added     ");
    EXPECT_EQ(area.field("note").text(), std::string(1300, 's') + "|end");
    EXPECT_EQ(area.field("num").number(), 12);
    EXPECT_EQ(area.field("extra").text(), "   ");
    EXPECT_FALSE(area.deleted());
    area.goTo(3);
    EXPECT_EQ(area.field("name").text(), "gone      ");
    EXPECT_EQ(area.field("note").text(), "short");
    EXPECT_EQ(area.field("num").number(), -4);
    EXPECT_FALSE(area.deleted());
    area.close();
    std::string dbf = readFile(path("CAT.DBF"));
    EXPECT_EQ(dbf.back(), '\x1A');
    EXPECT_EQ(dbf.size(), 32 + 4 * 32 + 1 + 3 * 29 + 1u);  // nothing past the end mark
    // Header, the first memo, the 1304 bytes in three blocks, the short one.
    EXPECT_EQ(readFile(path("CAT.DBT")).size(), 6 * 512u);
  }
};

}  // namespace tobrix::table::testing
