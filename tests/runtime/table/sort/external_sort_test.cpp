#include "runtime/table/sort/external_sort.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

using Entry = std::tuple<std::string, std::uint32_t, std::string>;  // key, record, carried

std::vector<Entry> readAll(const ExternalSort& sort,
                           ExternalSort::Reader::Part part = ExternalSort::Reader::Whole,
                           bool once = false) {
  std::vector<Entry> out;
  ExternalSort::Reader reader(sort, part, once);
  while (reader.next()) {
    out.emplace_back(std::string(reader.key()), reader.recno(), std::string(reader.carried()));
  }
  return out;
}

// Entries come in key order, equal keys in record order, whatever order
// they were added in, however many runs they were sorted in, and whether
// the runs went to the temporary file or stayed in memory because it could
// not take them (all or some). Keys shorter and longer than the compared
// prefix, and longer than the key bytes a merge holds for each run; carried
// bytes of every size, one entry larger than a merge buffer; runs sorted
// here or on threads, two sorters sharing them. A finished sort reads the
// same twice, and its keys and records alone in the same order.
TEST(ExternalSortTest, EntriesComeInKeyThenRecordOrder) {
  enum Spill { InMemory, Spilled, Cramped };
  struct Case {
    std::size_t keySize;
    bool carries;
    Spill spill;
    unsigned threads;
  };
  const Case cases[] = {{4, false, InMemory, 0}, {4, false, Spilled, 0},  {4, false, Cramped, 0},
                        {12, false, Spilled, 0}, {12, true, InMemory, 0}, {12, true, Spilled, 0},
                        {12, true, Cramped, 0},  {3, true, Spilled, 0},   {12, true, InMemory, 3},
                        {12, true, Spilled, 3},  {4, false, Spilled, 1},  {12, false, Cramped, 3},
                        {40, true, Spilled, 0},  {40, false, Cramped, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keySize) + " " + std::to_string(c.carries) + " " +
                 std::to_string(c.spill) + " " + std::to_string(c.threads));
    const std::size_t budget = c.spill == InMemory ? ExternalSort::kRunBudget : 2000;
    std::vector<Entry> added;
    std::optional<SortThreads> threads;
    if (c.threads > 0) threads.emplace(c.threads, 3);
    SortThreads* shared = threads ? &*threads : nullptr;
    ExternalSort sort(c.keySize, c.carries, budget, shared);
    ExternalSort other(c.keySize, false, budget, shared);  // takes runs from the same threads
    {
      FileSizeLimit limit(c.spill == Cramped ? 16384 : 0);
      std::uint32_t seed = 11;
      for (std::uint32_t i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string key(c.keySize, ' ');
        key[0] = static_cast<char>('A' + (seed >> 16) % 7);
        key.back() = static_cast<char>(0x80 + (seed >> 8) % 3);  // past the prefix when long
        const std::uint32_t recno = (i * 7919) % 3001 + 1;       // scrambled, distinct
        std::string carried;
        if (c.carries) carried = i == 1500 ? std::string(100000, 'x') : std::string(i % 50, 'a');
        sort.add(key, recno, carried);
        other.add(key, recno);
        added.emplace_back(key, recno, carried);
      }
      sort.finish();
      other.finish();
    }
    EXPECT_EQ(sort.size(), added.size());
    std::sort(added.begin(), added.end());  // records are distinct: key, then record
    EXPECT_EQ(readAll(sort), added);
    std::vector<Entry> keys = added;
    for (Entry& e : keys) std::get<2>(e).clear();
    EXPECT_EQ(readAll(sort, ExternalSort::Reader::KeysOnly), keys);
    EXPECT_EQ(readAll(sort), added);
    if (!c.carries) {
      EXPECT_EQ(readAll(other), added);
    }
  }
}

// A reader that reads the entries once gives their room in the file back
// as it goes: it still reads every entry whole, in order, and the keys and
// records alone read the same after it, in runs large and small.
TEST(ExternalSortTest, EntriesReadOnceAreWholeAndLeaveTheKeys) {
  for (std::size_t carried : {std::size_t{3}, std::size_t{5000}}) {
    SCOPED_TRACE(carried);
    ExternalSort sort(8, true, carried < 100 ? 16 * 1024 : 1024 * 1024);
    std::vector<Entry> added;
    for (std::uint32_t i = 0; i < 2000; ++i) {
      const std::string key = "key" + std::to_string(10000 + (i * 7919) % 2000);
      const std::string bytes(carried + i % 7, static_cast<char>('a' + i % 26));
      sort.add(key, i + 1, bytes);
      added.emplace_back(key, i + 1, bytes);
    }
    sort.finish();
    ASSERT_TRUE(sort.merges());
    std::sort(added.begin(), added.end());
    std::vector<Entry> keys = added;
    for (Entry& e : keys) std::get<2>(e).clear();
    EXPECT_EQ(readAll(sort, ExternalSort::Reader::Whole, true), added);
    EXPECT_EQ(readAll(sort, ExternalSort::Reader::KeysOnly), keys);
  }
}

// Entries equal in key and record come out as they were added, within a
// run and across runs; no entries, or one, read as such whether kept in
// memory or put aside (a budget of one byte puts every entry aside).
TEST(ExternalSortTest, EqualEntriesKeepTheirOrderAndSmallSortsRead) {
  struct Case {
    std::uint32_t count;
    std::size_t budget;
  };
  const Case cases[] = {
      {0, ExternalSort::kRunBudget},  {0, 1}, {1, ExternalSort::kRunBudget}, {1, 1}, {600, 1000},
      {600, ExternalSort::kRunBudget}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.budget));
    ExternalSort sort(9, true, c.budget);
    std::vector<Entry> added;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      const std::string key = i % 2 ? "same key " : "a key    ";
      const std::uint32_t recno = i % 3 + 1;  // each (key, record) pair comes 100 times
      sort.add(key, recno, std::to_string(i));
      added.emplace_back(key, recno, std::to_string(i));
    }
    sort.finish();
    std::stable_sort(added.begin(), added.end(), [](const Entry& a, const Entry& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    EXPECT_EQ(readAll(sort), added);
    EXPECT_EQ(sort.size(), c.count);
  }
}

// A reader asked for the current entry again gives it once more, then goes
// on; the index of a SEEK's record starts a listing this way.
TEST(ExternalSortTest, AgainGivesTheCurrentEntryOnceMore) {
  for (std::size_t budget : {ExternalSort::kRunBudget, std::size_t{100}}) {
    ExternalSort sort(2, true, budget);
    for (std::uint32_t r = 1; r <= 40; ++r) {
      sort.add(std::string(1, static_cast<char>('a' + r % 4)) + "k", r, std::to_string(r));
    }
    sort.finish();
    ExternalSort::Reader reader(sort);
    std::vector<std::uint32_t> taken;
    while (reader.next()) {
      taken.push_back(reader.recno());
      if (reader.recno() == 6 || reader.recno() == 40) {
        reader.again();
        ASSERT_TRUE(reader.next());
        EXPECT_EQ(reader.carried(), std::to_string(taken.back()));
      }
    }
    ASSERT_EQ(taken.size(), 40u) << budget;
    EXPECT_EQ(taken.front(), 4u);  // "ak": 4, 8, ...
    EXPECT_EQ(taken.back(), 39u);  // "dk": ..., 35, 39
  }
}

}  // namespace
}  // namespace tobrix::table::testing
