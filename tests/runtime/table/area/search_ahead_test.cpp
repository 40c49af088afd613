#include "runtime/table/area/search_ahead.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/table/formats/joined_text.h"
#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

// The answers worked out ahead are those of searching each record's joined
// text here, over several batches, up to the table's end and no further;
// a record behind the last one asked for has none.
TEST_F(TableTest, SearchAheadAnswersAsTheSearchHereWould) {
  std::vector<std::vector<std::string>> rows;
  const std::uint32_t count = 3 * SearchAhead::kBatch + 123;
  for (std::uint32_t r = 1; r <= count; ++r) {
    rows.push_back({r % 7 == 0 ? "a needle" : "hay", r % 13 == 0 ? "NEEdle in memo" : ""});
  }
  makeTable("HAY", {field("NAME", 'C', 10), field("NOTES", 'M', 10)}, rows);
  auto table = DbfTable::open(path("HAY.DBF"));
  auto memo = MemoFile::open(path("HAY.DBT"));
  std::vector<JoinStep> plan;
  for (const FieldDescriptor& f : table->fields()) {
    plan.push_back(
        {static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length), f.type == 'M'});
  }
  const UpperCasedSearch search("NEEDLE");
  SearchAhead ahead(*table, memo.get(), plan, search, 1, 2);
  ASSERT_TRUE(ahead.started());
  EXPECT_TRUE(ahead.serves(search));
  EXPECT_FALSE(ahead.serves(UpperCasedSearch("HAY")));
  std::string text;
  for (std::uint32_t r = 1; r <= count; ++r) {
    table->read(r);
    text.clear();
    appendJoinedText(plan, table->record() + 1, memo.get(), text);
    const std::optional<bool> answer = ahead.answer(r);
    ASSERT_TRUE(answer.has_value()) << r;
    EXPECT_EQ(*answer, search.foundIn(text)) << r;
  }
  EXPECT_FALSE(ahead.answer(count + 1).has_value());
  EXPECT_FALSE(ahead.answer(1).has_value());
}

}  // namespace
}  // namespace tobrix::table::testing
