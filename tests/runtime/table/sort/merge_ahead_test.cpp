#include "runtime/table/sort/merge_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tobrix::table::testing {
namespace {

using Entry = std::tuple<std::string, std::uint32_t, std::string>;  // key, record, carried

// The entries that carry something, in the reader's order, whether the
// runs are merged on the thread (many batches, one entry larger than a
// batch) or read here from the one run in memory; again() gives the
// current entry once more, also at a batch's end.
TEST(MergeAheadTest, GivesTheReadersEntriesThatCarrySomething) {
  for (std::size_t budget : {ExternalSort::kRunBudget, std::size_t{3000}}) {
    SCOPED_TRACE(budget);
    ExternalSort sort(6, true, budget);
    for (std::uint32_t i = 0; i < 20000; ++i) {
      const std::uint32_t recno = (i * 7919) % 20011 + 1;
      std::string carried = i % 3 == 0 ? "" : std::string(i % 200, 'a' + i % 26);
      if (i == 777) carried = std::string(1500000, 'z');
      sort.add("key" + std::to_string(i % 97 + 100), recno, carried);
    }
    sort.finish();
    ASSERT_EQ(sort.merges(), budget != ExternalSort::kRunBudget);

    std::vector<Entry> expected;
    ExternalSort::Reader reader(sort);
    while (reader.next()) {
      if (reader.carried().empty()) continue;
      expected.emplace_back(std::string(reader.key()), reader.recno(),
                            std::string(reader.carried()));
    }
    std::vector<Entry> taken;
    MergeAhead ahead(sort);
    while (ahead.next()) {
      taken.emplace_back(std::string(ahead.key()), ahead.recno(), std::string(ahead.carried()));
      if (taken.size() % 4000 == 1 || std::get<2>(taken.back()).size() > 1000000) {
        ahead.again();
        ASSERT_TRUE(ahead.next());
        EXPECT_EQ(ahead.recno(), std::get<1>(taken.back()));
      }
    }
    EXPECT_FALSE(ahead.next());
    EXPECT_EQ(taken, expected);
  }
}

}  // namespace
}  // namespace tobrix::table::testing
