/*
 * Appending one table to another is checked here: fields pair up by name, memo texts come along,
 * and a source sharing no field names still adds records.
 */
#include "runtime/table/area/append_from.h"

#include "runtime/table/area/append_fixture.h"

namespace tobrix::table::testing {
namespace {

TEST_F(AppendTest, CopiesFieldsByNameAndMemoTexts) {
  makeCatalogue();
  makeSupplement();
  WorkArea& area = use("CAT");
  EXPECT_EQ(appendFrom(area, path("MORE")), 2u);
  EXPECT_EQ(area.recordCount(), 3u);
  EXPECT_EQ(area.recno(), 3u);
  EXPECT_EQ(area.field("note").text(), "short");
  area.close();
  expectMerged();
}

TEST_F(AppendTest, SupplementMatchingNoFieldAddsBlankRecords) {
  makeCatalogue();
  makeTable("ODD", {field("WHATEVER", 'C', 4)}, {{"a"}, {"b"}});
  WorkArea& area = use("CAT");
  appendFrom(area, path("ODD"));
  // The catalogue starts with one record, so record 3 is the second one appended.
  area.goTo(3);
  EXPECT_EQ(area.field("name").text(), std::string(10, ' '));
  EXPECT_EQ(area.field("note").text(), "");
}

}  // namespace
}  // namespace tobrix::table::testing
