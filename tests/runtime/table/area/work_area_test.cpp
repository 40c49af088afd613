#include <sched.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>
#include <vector>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/lang/value.h"
#include "runtime/table/formats/ntx_index.h"
#include "runtime/table/io/file.h"
#include "runtime/table/table_fixture.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table::testing {
namespace {

class WorkAreaTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Records: 1 bravo, 2 alpha, 3 Bravo, 4 charlie (deleted), 5 alphabet.
    makeTable("T", {field("NAME", 'C', 10), field("DAY", 'D', 8), field("NUM", 'N', 5, 1)},
              {{"bravo", "19900101", "2.0"},
               {"alpha", "", "-1.5"},
               {"Bravo", "19850505", "10.0"},
               {"*", "charlie", "19900101", "0.0"},
               {"alphabet", "20000229", "-20.0"}});
  }

  // Runs steps separated by ";" and describes where each one left the area:
  // the record number, then B for BOF, E for EOF, F for FOUND.
  std::string run(WorkArea& area, const std::string& steps) {
    std::istringstream in(steps);
    std::string step, result;
    while (std::getline(in, step, ';')) {
      std::istringstream words(step);
      std::string op, arg;
      words >> op;
      std::getline(words >> std::ws, arg);
      if (op == "top") area.goTop();
      if (op == "bottom") area.goBottom();
      if (op == "skip") area.skip(arg.empty() ? 1 : std::stol(arg));
      if (op == "goto") area.goTo(static_cast<std::uint32_t>(std::stoul(arg)));
      if (op == "seek") area.seek(Value::character(arg == "\"\"" ? "" : arg));
      if (op == "dseek") area.seek(Value::date(tobrix::stod(arg)));
      if (op == "nseek") area.seek(Value::numeric(std::stod(arg), 5, 1));
      if (!result.empty()) result += ' ';
      result += std::to_string(area.recno());
      if (area.bof()) result += 'B';
      if (area.eof()) result += 'E';
      if (area.found()) result += 'F';
    }
    return result;
  }
};

struct Movement {
  const char* index;   // key expression, or "" for record order
  const char* filter;  // filter text, or ""
  bool softSeek;
  const char* steps;
  const char* expected;
};

TEST_F(WorkAreaTest, MovementFollowsTheRules) {
  const Movement cases[] = {
      // Record order: back from the first stays with BOF; past the last is
      // EOF at count + 1; back from EOF reaches the last; deleted records
      // are visible.
      {"", "", false, "top;skip -1;skip;bottom;skip;skip;skip -1", "1 1B 2 5 6E 6E 5"},
      {"", "", false, "goto 9;skip -1;goto 4;skip -10;skip 10;goto 0", "6E 5 4 1B 6E 6E"},
      {"", "", false, "skip 2;skip -1;bottom;skip -4;skip -1", "3 2 5 1 1B"},
      // Key order; equal keys (bravo, Bravo) in record order.
      {"uppe(name)", "", false, "top;skip;skip;skip;skip;skip;skip -1", "2 5 1 3 4 6E 4"},
      {"uppe(name)", "", false, "goto 1;skip;goto 3;skip -1;top;skip -1;bottom", "1 3 3 1 2 2B 4"},
      // An empty date sorts first; the last is the latest.
      {"day", "", false, "top;skip;skip;skip;bottom", "2 3 1 4 5"},
      // Negative numbers sort below the rest, in order.
      {"num", "", false, "top;skip;skip;skip;skip;skip", "5 2 4 1 3 6E"},
      // The filter holds for every movement.
      {"", "num > 0", false, "top;skip;skip;skip -1;bottom;skip -1;skip -1", "1 3 6E 3 3 1 1B"},
      {"uppe(name)", "num < 0", false, "top;skip;skip;bottom;skip -1;skip -1", "2 5 6E 5 2 2B"},
      {"", "num > 100", false, "top;bottom;skip;skip -1", "6BE 6BE 6E 6BE"},
      // Back past the first record that passes: it stays, with BOF, and the
      // next moves go on from it; from a record that does not pass, the
      // first that does.
      {"", "num > 5", false, "top;skip -1;skip;skip -1;goto 2;skip -1", "3 3B 6E 3 2 3B"},
      {"", "num > 0", false, "bottom;skip -2;skip;skip -5", "3 1B 3 1B"},
      {"uppe(name)", "num < 0", false, "top;skip -1;skip;skip -1;skip -1", "2 2B 5 2 2B"},
      // SEEK: prefix over the sought length, the first of equal keys, the
      // empty value finds the first entry.
      {"uppe(name)", "", false, "seek ALPHA;seek ALPHAB;seek B;seek \"\";seek CHARLIE X",
       "2F 5F 1F 2F 6E"},
      {"uppe(name)", "", false, "seek ALPHAZ;skip -1;seek bravo;seek ZULU", "6E 4 6E 6E"},
      {"uppe(name)", "", true, "seek ALPHAZ;seek ALPHA;seek ZULU;seek BRAVO   ", "1 2F 6E 1F"},
      // A value longer than the key matches when the rest is blanks.
      {"uppe(name)", "", false, "seek ALPHABET    ;seek ALPHABET  X", "5F 6E"},
      // SEEK under a filter: the first entry the filter lets through.
      {"uppe(name)", "num > 0", false, "seek ALPHA;seek B;skip", "6E 1F 3"},
      {"uppe(name)", "num > 0", true, "seek ALPHA", "1"},
      {"day", "", false, "dseek 19900101;skip;dseek 19900102;dseek 00000000", "1F 4 6E 2F"},
      {"day", "", true, "dseek 19900102;dseek 20010101", "5 6E"},
      {"num", "", false, "nseek 2;nseek -1.5;nseek -20;nseek 3", "1F 2F 5F 6E"},
      {"num", "", true, "nseek -3;nseek 3", "2 3"},
  };
  for (const Movement& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " / " + c.filter + " / " + c.steps);
    WorkArea& area = use("T");
    if (*c.index) area.indexOn(c.index, path("T.NTX"));
    area.setFilter(c.filter);
    Workspace::instance().setSoftSeek(c.softSeek);
    EXPECT_EQ(run(area, c.steps), c.expected);
  }
}

TEST_F(WorkAreaTest, FieldsAtEndOfFileAreBlankAndDeletedShows) {
  WorkArea& area = use("T");
  area.goTo(4);
  EXPECT_TRUE(area.deleted());
  EXPECT_EQ(area.field("name").text(), "charlie   ");
  EXPECT_EQ(area.field("NUM").number(), 0.0);
  area.goTo(2);
  EXPECT_EQ(area.field("num").number(), -1.5);
  EXPECT_EQ(area.field("day").julian(), 0);
  area.goBottom();
  area.skip();
  ASSERT_TRUE(area.eof());
  EXPECT_EQ(area.field("name").text(), std::string(10, ' '));
  EXPECT_FALSE(area.deleted());
  EXPECT_THROW(area.field("nosuch"), RuntimeError);
}

TEST_F(WorkAreaTest, AreasAliasesAndTheFunctions) {
  Workspace& ws = Workspace::instance();
  ws.select(1);
  use("T");
  ws.select(2);
  use("T", "other");
  EXPECT_EQ(ws.area(1).alias(), "T");
  EXPECT_EQ(ws.area(2).alias(), "OTHER");
  ws.area(2).goTo(3);
  ws.select("t");
  EXPECT_EQ(ws.currentNumber(), 1);
  EXPECT_EQ(evaluateText("recno()").number(), 1);
  EXPECT_EQ(evaluateText("other->name").text(), "Bravo     ");
  EXPECT_EQ(evaluateText("reccount()").number(), 5);
  ws.area(1).goTo(4);
  EXPECT_TRUE(evaluateText("deleted()").flag());
  EXPECT_FALSE(evaluateText("eof()").flag());
  // A filter on another area is evaluated against its own fields.
  ws.area(2).setFilter("uppe(name) = 'ALPHA'");
  ws.area(2).goTop();
  EXPECT_EQ(ws.area(2).recno(), 2u);
  ws.area(2).skip();
  EXPECT_EQ(ws.area(2).recno(), 5u);
  ws.select(0);
  EXPECT_EQ(ws.currentNumber(), 3);
  EXPECT_THROW(ws.select("nosuch"), RuntimeError);
}

TEST_F(WorkAreaTest, IndexOnReplacesTheFileAndClosingReturnsToRecordOrder) {
  WorkArea& area = use("T");
  writeFile(path("NAME.NTX"), "garbage");
  area.goTo(3);
  area.indexOn("uppe(name)", path("name"));
  EXPECT_EQ(area.recno(), 2u);  // goes top
  std::string first = readFile(path("NAME.NTX"));
  area.indexOn("uppe(name)", path("name"));
  EXPECT_EQ(readFile(path("NAME.NTX")), first);  // the same file each time
  area.closeIndexes();
  area.goTop();
  EXPECT_EQ(area.recno(), 1u);
  area.setIndex(path("NAME"));
  EXPECT_EQ(area.recno(), 2u);
  area.setIndex("");
  area.goBottom();
  EXPECT_EQ(area.recno(), 5u);
}

TEST_F(WorkAreaTest, EmptyTableGivesAnEmptyIndex) {
  makeTable("E", {field("NAME", 'C', 10)}, {});
  WorkArea& area = use("E");
  EXPECT_TRUE(area.eof());
  EXPECT_TRUE(area.bof());
  area.indexOn("uppe(name)", path("E.NTX"));
  EXPECT_TRUE(area.eof());
  EXPECT_EQ(area.recno(), 1u);
  EXPECT_FALSE(area.seek(Value::character("A")));
  EXPECT_TRUE(area.eof());
  area.skip(-1);
  EXPECT_TRUE(area.eof());
}

TEST_F(WorkAreaTest, KeyErrors) {
  WorkArea& area = use("T");
  try {
    area.indexOn("trim(substr(name, 9))", path("X.NTX"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ZeroLengthIndexKey);
  }
}

TEST_F(WorkAreaTest, ErrorsNameTheProcedureAndTheLineOfItsCall) {
  // The filter fails deep inside the movement; the message still names the
  // line of the procedure's own call.
  ProcedureFrame frame("LISTING");
  WorkArea& area = use("T");
  area.setFilter("name");
  const int line = __LINE__ + 2;
  try {
    area.goTop();
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.message(), "Proc LISTING line " + std::to_string(line) + ", type mismatch");
  }
}

// Keys that are a field, upper-cased or not, or character fields joined,
// are taken from the record's bytes; they are the keys the expression gives, written another way so
// that it is evaluated: letters beyond ASCII, blanks, and dates that are
// blank, impossible or not digits at all.
TEST_F(WorkAreaTest, KeysOfFieldsAreTheKeysTheirExpressionsGive) {
  makeTable("K", {field("NAME", 'C', 8), field("DAY", 'D', 8), field("TAG", 'C', 3)},
            {{"b\x82ta", "19950231", "x"},
             {"Alpha", "1995AB01", ""},
             {"", "", "\x84"},
             {"\x84lpha z", "00000000", "abc"},
             {"alpha", "19950101", "ab"},
             {"ALPHA", "2000", "ab"}});
  auto entries = [&](const std::string& name) {
    auto index = NtxIndex::open(path(name + ".NTX"));
    NtxCursor cursor(*index);
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (bool on = cursor.first(); on; on = cursor.next()) {
      out.emplace_back(std::string(cursor.key()), cursor.recno());
    }
    return out;
  };
  const char* pairs[][2] = {{"uppe(name)", "uppe(name)+''"},
                            {" UPPER ( name ) ", "upper(name+'')"},
                            {"name", "name+''"},
                            {"day", "iif(.t., day, day)"},
                            {"name+tag", "(name)+tag"},
                            {" tag + name+tag ", "tag+(name+tag)"}};
  WorkArea& area = use("K");
  for (CodePage page : {CodePage::Cp437, CodePage::Cp850}) {  // 850 upper-cases \x82 and \x84
    setCodePage(page);
    for (const auto& p : pairs) {
      SCOPED_TRACE(std::string(p[0]) + " in " + std::to_string(static_cast<int>(page)));
      area.indexOn(p[0], path("FIELD"));
      area.indexOn(p[1], path("EXPR"));
      EXPECT_EQ(entries("FIELD"), entries("EXPR"));
    }
  }
  setCodePage(CodePage::Cp437);
}

// Runs on one processor while it lives: the calling thread is pinned.
class OneProcessor {
 public:
  OneProcessor() {
    ::sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~OneProcessor() { ::sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};

class IndexFilesTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // 3000 products, names in upper and lower case, blank dates among them.
    std::vector<std::vector<std::string>> rows;
    std::uint32_t seed = 5;
    for (int r = 0; r < 3000; ++r) {
      seed = seed * 1103515245u + 12345u;
      std::string name = "name " + std::to_string(seed % 997);
      if (seed % 5 == 0) name[0] = 'N';
      std::string day =
          std::to_string(19800101 + (seed >> 8) % 20 * 10000 + (seed >> 4) % 12 * 100);
      if (seed % 11 == 0) day.clear();
      rows.push_back({name, std::string(1, static_cast<char>('A' + (seed >> 12) % 6)), day,
                      std::to_string(static_cast<int>(seed % 2001) - 1000)});
    }
    makeTable(
        "P",
        {field("NAME", 'C', 30), field("TYPE", 'C', 4), field("DAY", 'D', 8), field("NUM", 'N', 6)},
        rows);
  }
  static constexpr const char* kKeys[][2] = {{"uppe(name)", "NAME"},
                                             {"type", "TYPE"},
                                             {"day", "DAY"},
                                             {"num", "NUM"},
                                             {"type+name", "BOTH"}};

  // The files as INDEX ON writes them one at a time, under "ONE" + name.
  std::vector<std::string> oneAtATime(WorkArea& area) {
    std::vector<std::string> files;
    for (const auto& k : kKeys) {
      area.indexOn(k[0], path(std::string("ONE") + k[1]));
      files.push_back(readFile(path(std::string("ONE") + k[1] + ".NTX")));
    }
    return files;
  }
  // INDEX ON of the first `keys` keys of kKeys from one pass, under
  // `prefix` + name.
  void fromOnePass(WorkArea& area, std::size_t keys, const std::string& prefix,
                   std::size_t runBudget, std::vector<std::size_t>* announced = nullptr) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < keys; ++i) names.push_back(path(prefix + kKeys[i][1]));
    std::vector<WorkArea::IndexOrder> orders;
    for (std::size_t i = 0; i < keys; ++i) orders.push_back({kKeys[i][0], names[i]});
    area.indexOn(
        orders,
        [&](std::size_t i) {
          if (announced) announced->push_back(i);
        },
        runBudget);
  }
};

// Index files from one pass are the files INDEX ON makes one at a time,
// whether the keys are fields (taken on threads) or not, their runs sorted
// on threads or, on one processor, here, in one run or many; each is
// announced before its work, in order, and the last is left controlling,
// on its first record.
TEST_F(IndexFilesTest, FromOnePassTheyAreThoseOfOneAtATime) {
  WorkArea& area = use("P");
  const std::vector<std::string> expected = oneAtATime(area);
  const std::uint32_t firstInOrder = area.recno();
  area.indexOn(kKeys[3][0], path("FIRST"));
  const std::uint32_t firstOfFields = area.recno();
  struct Case {
    bool oneProcessor;
    std::size_t runBudget;
    std::size_t keys;        // the first four are fields
    bool noThreads = false;  // none to be had: the work done in line
  };
  const Case cases[] = {{false, 2000, 5},       {false, ExternalSort::kRunBudget, 5},
                        {false, 2000, 4},       {false, ExternalSort::kRunBudget, 4},
                        {true, 2000, 5},        {true, ExternalSort::kRunBudget, 4},
                        {false, 2000, 5, true}, {false, 2000, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.oneProcessor) + " " + std::to_string(c.runBudget) + " " +
                 std::to_string(c.keys) + (c.noThreads ? " no threads" : ""));
    std::optional<OneProcessor> pinned;
    if (c.oneProcessor) pinned.emplace();
    setHelperThreadsUnavailable(c.noThreads);
    struct Restore {
      ~Restore() { setHelperThreadsUnavailable(false); }
    } restore;
    std::vector<std::size_t> announced;
    fromOnePass(area, c.keys, "ALL", c.runBudget, &announced);
    std::vector<std::size_t> order(c.keys);
    std::iota(order.begin(), order.end(), 0);
    EXPECT_EQ(announced, order);
    for (std::size_t i = 0; i < c.keys; ++i) {
      EXPECT_EQ(readFile(path(std::string("ALL") + kKeys[i][1] + ".NTX")), expected[i]) << i;
    }
    EXPECT_TRUE(area.indexed());
    EXPECT_EQ(area.recno(), c.keys == 5 ? firstInOrder : firstOfFields);
  }
}

// A file that cannot be started, or that does not fit on the disk, ends
// the build as INDEX ON one at a time would: the files before it are in
// place, and it and those after it are as they were.
TEST_F(IndexFilesTest, AFailedFileLeavesThoseBeforeItInPlace) {
  WorkArea& area = use("P");
  const std::vector<std::string> expected = oneAtATime(area);
  // NAME (keys of 30 bytes) is the largest file, TYPE (4 bytes) the smallest.
  ASSERT_LT(expected[1].size() * 2, expected[0].size());
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "disk full" : "cannot be made");
    for (const char* name : {"XNAME", "XTYPE", "XDAY", "XNUM", "XBOTH"}) {
      std::filesystem::remove_all(path(std::string(name) + ".NTX"));
      writeFile(path(std::string(name) + ".NTX"), "old");
    }
    std::vector<WorkArea::IndexOrder> orders;
    const std::string type = path("XTYPE"), name = path("XNAME"), day = path("XDAY");
    orders = {{"type", type}, {"uppe(name)", name}, {"day", day}};
    std::optional<FileSizeLimit> limit;
    if (full) {
      limit.emplace((expected[1].size() + expected[0].size()) / 2);
    } else {
      std::filesystem::remove(path("XNAME.NTX"));
      std::filesystem::create_directory(path("XNAME.NTX"));
    }
    prompted_.clear();
    EXPECT_THROW(area.indexOn(orders), ProgramEnd);
    limit.reset();
    if (!full) {
      EXPECT_NE(prompted_.find("XNAME.NTX"), std::string::npos) << prompted_;
    }
    EXPECT_EQ(readFile(path("XTYPE.NTX")), expected[1]);
    if (full) {
      EXPECT_EQ(readFile(path("XNAME.NTX")), "old");
    }
    EXPECT_EQ(readFile(path("XDAY.NTX")), "old");
  }
}

// A read of the table that fails (EIO) anywhere in the pass, whether the
// keys are taken on threads or here: the read error naming the table, and
// with N every file as it was; Y after a passing failure gives every file
// whole.
TEST_F(IndexFilesTest, AReadErrorLeavesEveryFileAsItWasOrARetryMakesThemWhole) {
  WorkArea& area = use("P");
  const std::vector<std::string> expected = oneAtATime(area);
  const std::string table = path("P.DBF");
  for (const std::size_t keys : {4, 5}) {
    for (const int nth : {1, 4, 10}) {
      for (const bool retry : {false, true}) {
        SCOPED_TRACE(std::to_string(keys) + " keys, read " + std::to_string(nth) +
                     (retry ? ", Y" : ", N"));
        for (std::size_t i = 0; i < keys; ++i) {
          writeFile(path(std::string("ALL") + kKeys[i][1] + ".NTX"), "old");
        }
        std::vector<std::string> asked;
        ErrorPrompts prompts = errorPrompts();
        prompts.retry = [&](const RuntimeError& e) {
          asked.push_back(e.description());
          return retry;
        };
        setErrorPrompts(prompts);
        std::atomic<int> reads{0};
        setReadFault([&](const std::string& name, std::uint64_t) {
          return name == table && ++reads == nth ? EIO : 0;
        });
        struct Restore {
          ~Restore() { setReadFault(nullptr); }
        } restore;
        if (retry) {
          EXPECT_NO_THROW(fromOnePass(area, keys, "ALL", ExternalSort::kRunBudget));
        } else {
          EXPECT_THROW(fromOnePass(area, keys, "ALL", ExternalSort::kRunBudget), ProgramEnd);
        }
        EXPECT_EQ(asked, std::vector<std::string>{"read error " + table + " (5)"});
        for (std::size_t i = 0; i < keys; ++i) {
          EXPECT_EQ(readFile(path(std::string("ALL") + kKeys[i][1] + ".NTX")),
                    retry ? expected[i] : "old")
              << i;
        }
      }
    }
  }
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    left += entry.path().filename().string().find(".NTX.") != std::string::npos;
  }
  EXPECT_EQ(left, 0u);
}

// The free-text filter's shape over a real table and memo file: fields
// joined in another order than they are stored, some side by side, memos
// between them, blank and unreadable memos, one longer than a read. The same filter with a literal
// at the end of the join goes the general way; both let the same records
// through.
TEST_F(TableTest, JoinedFieldsFilterAgreesWithTheGeneralWay) {
  makeTable("CAT",
            {field("NAME", 'C', 10), field("CATNAME", 'C', 4), field("VENDOR", 'C', 8),
             field("ADDRESS1", 'C', 5), field("ADDRESS2", 'C', 5), field("DESCRIPTIO", 'M', 10),
             field("DISKNUM", 'N', 3), field("ADVERT", 'M', 10)},
            {{"Disk Tool", "DT01", "Acme", "Main", "St.", "Keeps a disk tidy.", "1", ""},
             {"FullWidthX", "FW02", "Zeta Co.", "12345", "67890", "", "2", "Ad text"},
             {"*", "Gone", "GO03", "Acme", "", "", "deleted but seen", "3", "disk"},
             {"Caf\x82", "CF04", "\220cole", "Rue", "Nord", "\x82t\x82 \xC8\xCD", "4", "Prix"},
             {"Blank", "", "", "", "", "", "", "", ""},
             {"Broken", "BR06", "Nobody", "", "", "lost", "6", "found"},
             // Longer than the memo file's read window: read on past it.
             {"Long", "LG07", "", "", "", std::string(70000, 'x') + "deepword", "7", "end"}});
  setFieldBytes("CAT", 6, "DESCRIPTIO", "12ab!");  // a memo that cannot be read
  WorkArea& area = use("CAT");
  const std::string fields = "name+vendor+address1+address2+catname+descriptio+advert";
  auto passing = [&](const std::string& filter) {
    std::string records;
    area.setFilter(filter);
    for (area.goTop(); !area.eof(); area.skip()) records += std::to_string(area.recno()) + " ";
    return records;
  };
  const struct {
    const char* text;
    const char* records;
  } cases[] = {
      {"DISK", "1 3 "},
      {"XZETA CO.12345678", "2 "},  // name to vendor to both addresses
      {"67890FW02AD TEXT", "2 "},   // addresses to catname, an empty memo, the advert
      {"CAF\x82  ", "4 "},          // code page 437 letters stay as they are
      {"CAF\x90", ""},
      {"\220COLE", "4 "},
      {"\x82T\x82 \xC8\xCDPRIX", "4 "},  // across the two memos
      {"BR06FOUND", "6 "},               // the unreadable memo adds nothing
      {"BLANK     ", "5 "},
      {"XDEEPWORDEND", "7 "},
      {"QZX", ""},
  };
  for (const auto& c : cases) {
    memvars().assign("TEXT", Value::character(c.text));
    EXPECT_EQ(passing("text$uppe(" + fields + ")"), c.records) << c.text;
    EXPECT_EQ(passing("text$uppe(" + fields + "+'')"), c.records) << c.text;
  }
  // Another table in the area, its fields numbered alike but wider: the
  // filter compiled before joins the new fields.
  makeTable("WIDE",
            {field("NAME", 'C', 12), field("CATNAME", 'C', 6), field("VENDOR", 'C', 10),
             field("ADDRESS1", 'C', 7), field("ADDRESS2", 'C', 7), field("DESCRIPTIO", 'M', 10),
             field("DISKNUM", 'N', 3), field("ADVERT", 'M', 10)},
            {{"Disk Tool", "DT0001", "Acme", "Main", "St.", "tidy", "1", "ad"}});
  WorkArea& wide = use("WIDE");
  ASSERT_EQ(&wide, &area);
  memvars().assign("TEXT", Value::character("L   ACME      MAIN   ST.    DT0001TIDYAD"));
  EXPECT_EQ(passing("text$uppe(" + fields + ")"), "1 ");
}

// A long pass in record order has the filter's search worked out ahead on
// helper threads: the records let through are those the general way lets
// through, over batches of answers and the table's end, through unreadable
// memos, and when a browse moves back, jumps, or starts again part way.
TEST_F(TableTest, SearchedAheadTheFilterLetsTheSameRecordsThrough) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 9500; ++r) {
    std::string text(r % 900, static_cast<char>('a' + r % 26));
    if (r % 97 == 0) text += " needle";
    rows.push_back({"P" + std::to_string(r), r % 211 == 0 ? "NEE" : "VND", text,
                    r % 311 == 0 ? "dle and more" : ""});
  }
  makeTable("BIG",
            {field("NAME", 'C', 10), field("VENDOR", 'C', 3), field("DESCRIPTIO", 'M', 10),
             field("ADVERT", 'M', 10)},
            rows);
  setFieldBytes("BIG", 5000, "DESCRIPTIO", "12ab!");  // a memo that cannot be read
  WorkArea& area = use("BIG");
  memvars().assign("TEXT", Value::character("NEEDLE"));
  const std::string joined = "text$uppe(name+vendor+descriptio+advert)";
  const std::string general = "text$uppe(name+vendor+descriptio+advert+'')";
  // Each step: "t" top, "s" skip, "b" skip -1, "gN" goto N then skip.
  auto walk = [&](const std::string& filter, const std::vector<std::string>& steps) {
    area.setFilter(filter);
    std::string seen;
    for (const std::string& step : steps) {
      if (step == "t") area.goTop();
      if (step == "s") area.skip();
      if (step == "b") area.skip(-1);
      if (step[0] == 'g') {
        area.goTo(static_cast<std::uint32_t>(std::stoul(step.substr(1))));
        area.skip();
      }
      seen += std::to_string(area.recno()) + (area.eof() ? "E " : " ");
    }
    return seen;
  };
  std::vector<std::string> pass{"t"};
  for (int i = 0; i < 160; ++i) pass.push_back("s");
  std::vector<std::string> browse{"t", "s", "s", "b", "b", "s", "g4000", "s", "b", "s", "g9400"};
  for (int i = 0; i < 40; ++i) browse.push_back(i % 5 == 4 ? "b" : "s");
  for (const auto& steps : {pass, browse}) {
    const std::string expected = walk(general, steps);
    EXPECT_NE(expected.find("E "), std::string::npos);  // the walk reaches the end
    EXPECT_EQ(walk(joined, steps), expected);
    EXPECT_EQ(walk(joined, steps), expected);  // again, from the top
  }
}

}  // namespace
}  // namespace tobrix::table::testing
