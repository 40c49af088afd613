#include <string>
#include <vector>

#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

// Products on a few disks with descriptions of every length, one of them
// longer than a merge buffer: many records share a key.
class OrderedRecordsTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r <= 300; ++r) {
      const int disk = (r * 7) % 5;  // 0 to 4
      std::string text = r == 150 ? std::string(20000, 'x') : std::string(r % 40, 'a' + r % 26);
      std::vector<std::string> row{"N" + std::to_string(r % 13), std::to_string(disk), text};
      if (r % 50 == 0) row.insert(row.begin(), "*");
      rows.push_back(row);
    }
    makeTable("T", {field("NAME", 'C', 6), field("DISK", 'N', 3), field("TEXT", 'M', 10)}, rows);
  }

  // Each record as the listing sees it: number, then its fields.
  static std::string describe(std::uint32_t recno, const Value& name, const Value& disk,
                              const Value& text) {
    return std::to_string(recno) + " " + name.text() + " " + std::to_string(disk.number()) + " " +
           text.text();
  }
  static std::string where(const WorkArea& area) {
    return std::to_string(area.recno()) + (area.bof() ? "B" : "") + (area.eof() ? "E" : "");
  }
  std::vector<std::string> walkIndex(WorkArea& area) {
    std::vector<std::string> out;
    for (; !area.eof(); area.skip()) {
      out.push_back(
          describe(area.recno(), area.field("NAME"), area.field("DISK"), area.field("TEXT")));
    }
    return out;
  }
  static std::vector<std::string> take(OrderedRecords& records) {
    std::vector<std::string> out;
    while (records.next()) {
      out.push_back(describe(records.recno(), records.field("NAME"), records.field("DISK"),
                             records.field("text")));
    }
    return out;
  }
};

// The carried records come as walking the new index gives them, filter
// honoured and equal keys in record order, whether they stayed in memory,
// went through the temporary file in many runs, or stayed in memory because
// the file could not take them; the index file is the same as a plain
// INDEX ON writes, and it controls the area, at end of file, afterwards.
TEST_F(OrderedRecordsTest, RecordsComeInIndexOrder) {
  enum Sort { InMemory, Spilled, Cramped };
  for (const char* key : {"name", "disk"}) {
    for (const char* filter : {"", "disk<>0", "disk>9"}) {
      for (Sort sort : {InMemory, Spilled, Cramped}) {
        SCOPED_TRACE(std::string(key) + " [" + filter + "] " + std::to_string(sort));
        WorkArea& area = use("T");
        area.setFilter(filter);
        area.indexOn(key, path("PLAIN"));
        const std::string top = where(area);
        const std::vector<std::string> expected = walkIndex(area);

        const std::size_t budget = sort == InMemory ? OrderedRecords::kRunBudget : 300;
        OrderedRecords records = [&] {
          // Room for the index (a few pages) but not for all the runs.
          FileSizeLimit limit(sort == Cramped ? 16384 : 0);
          return area.indexOn(key, path("TEMP"), {"TEXT", "NAME", "DISK"}, budget);
        }();
        EXPECT_EQ(where(area), top);  // as GO TOP leaves it
        EXPECT_EQ(take(records), expected);
        EXPECT_TRUE(area.eof());
        EXPECT_EQ(area.bof(), expected.empty());
        EXPECT_EQ(readFile(path("TEMP.NTX")), readFile(path("PLAIN.NTX")));
        area.goTop();
        EXPECT_EQ(walkIndex(area), expected);  // TEMP controls the area
        Workspace::instance().closeAll();
      }
    }
  }
}

// Starting at a SEEK: from the record found, or nothing when SEEK found
// none and SOFTSEEK is off; with it on, from the next greater key.
TEST_F(OrderedRecordsTest, StartsWhereSeekLeavesTheArea) {
  struct Case {
    double sought;
    const char* filter;
    bool softSeek;
  };
  const Case cases[] = {{1, "", false},           {0, "", false}, {1, "disk<>1", false},
                        {1, "disk<>1", true},     {9, "", true},  {4, "", false},
                        {2, "recno()>290", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sought) + " [" + c.filter + "] " + std::to_string(c.softSeek));
    Workspace::instance().setSoftSeek(c.softSeek);
    WorkArea& area = use("T");
    area.setFilter(c.filter);
    area.indexOn("disk", path("PLAIN"));
    area.seek(Value::numeric(c.sought));
    const std::vector<std::string> expected = walkIndex(area);

    for (std::size_t budget : {OrderedRecords::kRunBudget, std::size_t{300}}) {
      OrderedRecords records = area.indexOn("disk", path("TEMP"), {"NAME", "DISK", "TEXT"}, budget);
      area.seek(Value::numeric(c.sought));
      records.startAtCurrent();
      EXPECT_EQ(take(records), expected) << budget;
      EXPECT_TRUE(area.eof());
    }
    Workspace::instance().closeAll();
  }
}

// A filter that fails part way through the pass raises its error, runs
// being sorted beside the pass or not, and leaves nothing running; the
// table is listed afterwards as ever.
TEST_F(OrderedRecordsTest, APassThatFailsLeavesNothingBehind) {
  for (std::size_t budget : {OrderedRecords::kRunBudget, std::size_t{300}}) {
    WorkArea& area = use("T");
    area.setFilter("recno() < 200 .or. nosuch");
    EXPECT_THROW(area.indexOn("name", path("TEMP"), {"NAME", "DISK", "TEXT"}, budget), RuntimeError)
        << budget;
    area.setFilter("");
    OrderedRecords records = area.indexOn("name", path("TEMP"), {"NAME", "DISK", "TEXT"}, budget);
    EXPECT_EQ(take(records).size(), 300u) << budget;
    Workspace::instance().closeAll();
  }
}

// The index is written beside the listing where a processor is spare: a
// listing that stops early, or moves in the area before its records are
// all taken, still finds the whole file in place and controlling the area.
TEST_F(OrderedRecordsTest, TheIndexIsInPlaceHoweverTheRecordsAreLeft) {
  for (std::size_t budget : {OrderedRecords::kRunBudget, std::size_t{300}}) {
    WorkArea& area = use("T");
    area.indexOn("name", path("PLAIN"));
    const std::vector<std::string> expected = walkIndex(area);
    {
      OrderedRecords records = area.indexOn("name", path("TEMP"), {"NAME"}, budget);
      ASSERT_TRUE(records.next());
    }
    EXPECT_EQ(readFile(path("TEMP.NTX")), readFile(path("PLAIN.NTX"))) << budget;
    EXPECT_TRUE(area.indexed()) << budget;
    std::filesystem::remove(path("TEMP.NTX"));
    OrderedRecords records = area.indexOn("name", path("TEMP"), {"NAME"}, budget);
    area.goTop();
    EXPECT_EQ(walkIndex(area), expected) << budget;
    EXPECT_EQ(readFile(path("TEMP.NTX")), readFile(path("PLAIN.NTX"))) << budget;
    Workspace::instance().closeAll();
  }
}

TEST_F(OrderedRecordsTest, FieldNotCarriedIsAnUndefinedIdentifier) {
  WorkArea& area = use("T");
  OrderedRecords records = area.indexOn("name", path("TEMP"), {"NAME", "NOSUCH"});
  ASSERT_TRUE(records.next());
  EXPECT_EQ(records.field("NAME").text().size(), 6u);
  for (const char* name : {"DISK", "NOSUCH"}) {
    try {
      records.field(name);
      FAIL() << name;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::UndefinedIdentifier) << name;
    }
  }
}

}  // namespace
}  // namespace tobrix::table::testing
