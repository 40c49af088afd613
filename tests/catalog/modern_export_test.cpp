/*
 * Makes small tables, exports them with the tobrix-db program and reads the results back with
 * Python and sqlite3. run() starts the tool in the test's folder and keeps its output and
 * messages; shell() does the same for the other programs. The tool's own dump is the reference: a
 * test writes it to DUMP.JSONL first, and check() then compares an export with it. Other tests
 * compare the files and messages with texts written out in full.
 */
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

// tobrix-db's CSV, JSON lines and SQLite exports, run as a user runs them
// and read back by other programs: Python's csv module, sqlite3's .import
// and the sqlite3 shell, each value held against what dump gives.
class ModernExportTest : public TableTest {
 protected:
  // The base class comes first, as it sets up the folder. GTEST_SKIP only leaves this function, so
  // a derived SetUp has to ask IsSkipped() before it goes on.
  void SetUp() override {
    TableTest::SetUp();
    tool_ = std::string(TOBRIX_BINARY_DIR) + "/tobrix-db";
    if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "tobrix-db not built";
  }
  // Runs tobrix-db with the arguments (a shell line) in the test's folder;
  // the exit status, with standard output and error in out_ and err_.
  int run(const std::string& arguments, const std::string& before = "") {
    // `before` stands between the change of folder and the tool, in the same shell, so limits and
    // traps set there hold for the tool.
    const int status = std::system(
        ("cd " + dir_ + " && " + before + tool_ + " " + arguments + " >out.txt 2>err.txt").c_str());
    out_ = readFile(path("out.txt"));
    err_ = readFile(path("err.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What a shell line run in the test's folder prints, errors included.
  std::string shell(const std::string& line) {
    std::string output;
    // The exit status is not passed on: a failing program shows by its error text, which is why
    // tests compare the result with "" or the exact output.
    if (FILE* p = ::popen(("cd " + dir_ + " && " + line + " 2>&1").c_str(), "r")) {
      char buffer[4096];
      // Appended by length, so zero bytes in the output are kept.
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        output.append(buffer, n);
      ::pclose(p);
    }
    return output;
  }
  // The export of `table` as `kind` (csv, imported or sqlite), checked
  // against the dump DUMP.JSONL value by value; "" when all agree.
  std::string check(const std::string& table, const std::string& kind, const std::string& file,
                    const std::string& options = "") {
    return shell("/usr/bin/python3 " + std::string(TOBRIX_SOURCE_DIR) +
                 "/tests/catalog/export_check.py " + table + ".DBF DUMP.JSONL " + kind + " " +
                 file + " " + options);
  }
  // Marks the closed table's text as being in a code page (the language
  // driver byte of its header).
  void setLanguageDriver(const std::string& table, unsigned char driver) {
    std::string dbf = readFile(path(table + ".DBF"));
    dbf[dbf::kLanguageDriverOffset] = static_cast<char>(driver);
    writeFile(path(table + ".DBF"), dbf);
  }
  // Asks for sqlite3 and for a Python with both modules; the tests that need them are skipped
  // otherwise.
  static bool haveReaders() {
    return std::system(
               "command -v sqlite3 >/dev/null && /usr/bin/python3 -c 'import csv, "
               "sqlite3' >/dev/null 2>&1") == 0;
  }

  // out_ and err_ belong to the latest run() and are overwritten by the next, so a test copies
  // what it wants to keep.
  std::string tool_, out_, err_;
};

// A table with everything that trips a CSV writer or a type: a memo past
// 64 KiB with quotes, commas and line breaks, control bytes, letters of the
// code page, blank and impossible values, a deleted record.
struct CodePageCase {
  // The language driver byte put into the table's header.
  unsigned char driver;
  const char* name;      // bytes in the code page
  const char* nameUtf8;  // the same in UTF-8
  // Must occur in `name`, as the full text search has to find the record by it.
  const char* word;      // a word of it in lower case
};

// Every test of this class runs once for each code page, with the table and its dump made anew.
class CraftedTableTest : public ModernExportTest,
                         public ::testing::WithParamInterface<CodePageCase> {
 protected:
  void SetUp() override {
    ModernExportTest::SetUp();
    // The skip in the base class does not end this function, and without the tool the dump below
    // would fail.
    if (IsSkipped()) return;
    std::string memo;
    while (memo.size() < 70 * 1024) memo += "He said \"go, now\",\r\nthen left; ";
    // The length is given because the text has a zero byte inside, where a plain literal would
    // end: 9 + 1 + 3 + 1 = 14. The word stands behind the first 64 KiB, so finding it shows that
    // the memo was read to its end.
    memo += std::string("zebrafish\0end\x01", 14);
    // A row that begins with "*" is a deleted record, here record 2. BIG has more digits than a
    // double can hold exactly.
    makeTable("CRAFT",
              {field("NAME", 'C', 14), field("NOTE", 'C', 20), field("DAY", 'D', 8),
               field("PRICE", 'N', 9, 2), field("COUNT", 'N', 6), field("BIG", 'N', 20, 3),
               field("OK", 'L', 1), field("DESCR", 'M', 10)},
              {{GetParam().name, "say \"hi\", ok", "19991231", "12.50", "42",
                "1234567890123456.125", "T", memo},
               {"*", "gone", "x", "20000101", "1.00", "1", "", "F", "deleted text"},
               {std::string("A\0B", 3), "two\r\nlines", "", "", "12a", "", "?", ""},
               {"tab", "a\tb\x7F", "20230231", "-0.50", "0", "-1.5", "F", GetParam().name},
               {"", "  lead", "2023ab01", "***", "-7", "", "y", "line1\nline2"}});
    setLanguageDriver("CRAFT", GetParam().driver);
    ASSERT_EQ(run("dump CRAFT"), 0) << err_;
    writeFile(path("DUMP.JSONL"), out_);
  }
};

TEST_P(CraftedTableTest, CsvReadsBackAsTheDumpsValues) {
  if (!haveReaders()) GTEST_SKIP() << "sqlite3 or python3 not installed";
  for (const char* deleted : {"", "--deleted"}) {
    SCOPED_TRACE(deleted);
    ASSERT_EQ(run(std::string("export CRAFT csv OUT.CSV ") + deleted), 0) << err_;
    // The four are 12a in record 3, 20230231 in record 4, and 2023ab01 and *** in record 5. Blank
    // values do not count. The deleted record has only good values, so the message is the same
    // with --deleted.
    EXPECT_EQ(err_,
              "tobrix-db: OUT.CSV: 4 values that are no date or number written empty, the first "
              "in record 3, COUNT\n");
    EXPECT_EQ(check("CRAFT", "csv", "OUT.CSV", deleted), "");
    const std::string csv = readFile(path("OUT.CSV"));
    EXPECT_NE(csv.find(GetParam().nameUtf8), std::string::npos);
    // A quote inside a field is doubled and the field put in quotes.
    EXPECT_NE(csv.find("\"say \"\"hi\"\", ok\""), std::string::npos);
    // Of the control characters only tab and the line break characters may reach the file. The
    // unsigned type keeps the bytes of UTF-8 letters above 7Fh from turning negative and failing
    // the test.
    for (unsigned char c : csv) {
      EXPECT_TRUE(c >= 0x20 ? c != 0x7F : c == '\t' || c == '\r' || c == '\n') << int(c);
    }
    // .import adds to a table that is already there, so the second turn needs a new database.
    std::filesystem::remove(path("IMPORTED.DB"));
    EXPECT_EQ(shell("sqlite3 IMPORTED.DB '.import --csv OUT.CSV t'"), "");
    EXPECT_EQ(check("CRAFT", "imported", "IMPORTED.DB", deleted), "");
  }
}

TEST_P(CraftedTableTest, SqliteHoldsTypedValuesAndFindsMemoWords) {
  if (!haveReaders()) GTEST_SKIP() << "sqlite3 or python3 not installed";
  ASSERT_EQ(run("export CRAFT sqlite OUT.SQLITE --fts"), 0) << err_;
  EXPECT_NE(err_.find("4 values that are no date or number written as NULL"), std::string::npos)
      << err_;
  EXPECT_EQ(check("CRAFT", "sqlite", "OUT.SQLITE", "--table CRAFT"), "");
  // Four records are live. PRICE 12.50 becomes the number 12.5, T becomes 1, and BIG stays a text
  // to keep all its digits. The lower-case word finds record 1 by its NAME and record 4 by its
  // memo, which holds the same name, hence "1,4".
  EXPECT_EQ(
      shell(std::string(
                "sqlite3 OUT.SQLITE 'SELECT count(*) FROM CRAFT' "
                "'SELECT typeof(recno), typeof(NAME), typeof(DAY), typeof(PRICE), "
                "typeof(COUNT), typeof(BIG), typeof(OK), typeof(DESCR) FROM CRAFT WHERE recno = 1' "
                "'SELECT DAY, PRICE, COUNT, BIG, OK FROM CRAFT WHERE recno = 1' "
                "\"SELECT rowid FROM CRAFT_fts WHERE CRAFT_fts MATCH 'zebrafish'\" "
                "\"SELECT NOTE FROM CRAFT_fts WHERE CRAFT_fts MATCH 'lead'\" "
                "\"SELECT group_concat(rowid) FROM CRAFT_fts WHERE CRAFT_fts MATCH '") +
            GetParam().word + "'\""),
      "4\n"
      "integer|text|text|real|integer|text|integer|text\n"
      "1999-12-31|12.5|42|1234567890123456.125|1\n"
      "1\n"
      "  lead\n"
      "1,4\n");
  ASSERT_EQ(run("export CRAFT sqlite OUT.SQLITE --deleted"), 0) << err_;
  EXPECT_EQ(check("CRAFT", "sqlite", "OUT.SQLITE", "--table CRAFT --deleted"), "");
  // Record 2 is now there with its mark set. The index from the export above is gone, since this
  // one was made without --fts and replaces the file.
  EXPECT_EQ(shell("sqlite3 OUT.SQLITE 'SELECT recno, _deleted FROM CRAFT WHERE _deleted' "
                  "\"SELECT count(*) FROM sqlite_master WHERE name LIKE '%fts%'\""),
            "2|1\n0\n");
}

// The second name is in Cyrillic and begins with a capital, so finding it by the lower-case word
// needs case folding beyond ASCII.
INSTANTIATE_TEST_SUITE_P(
    CodePages, CraftedTableTest,
    ::testing::Values(CodePageCase{0x02, "Caf\x82 cr\x8Ame", "Café crème", "crème"},
                      CodePageCase{0x65, "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет", "привет"}),
    [](const auto& info) { return info.param.driver == 2 ? "cp850" : "cp866"; });

// Real data must pass without a single message, and the search wants both words in the same
// record.
TEST_F(ModernExportTest, TheSampleCatalogueReadsBackAsItsDump) {
  if (!haveReaders()) GTEST_SKIP() << "sqlite3 or python3 not installed";
  for (const char* file : {"TOBRIX.DBF", "TOBRIX.DBT"}) {
    std::filesystem::copy_file(std::string(TOBRIX_SOURCE_DIR) + "/sample/" + file, path(file));
  }
  ASSERT_EQ(run("dump TOBRIX"), 0) << err_;
  writeFile(path("DUMP.JSONL"), out_);
  ASSERT_EQ(run("export TOBRIX csv OUT.CSV"), 0) << err_;
  EXPECT_EQ(check("TOBRIX", "csv", "OUT.CSV"), "");
  EXPECT_EQ(shell("sqlite3 IMPORTED.DB '.import --csv OUT.CSV t'"), "");
  EXPECT_EQ(check("TOBRIX", "imported", "IMPORTED.DB"), "");
  ASSERT_EQ(run("export TOBRIX sqlite OUT.SQLITE --fts"), 0) << err_;
  EXPECT_EQ(err_, "");
  EXPECT_EQ(check("TOBRIX", "sqlite", "OUT.SQLITE", "--table TOBRIX"), "");
  EXPECT_EQ(shell("sqlite3 OUT.SQLITE \"SELECT NAME FROM TOBRIX_fts WHERE TOBRIX_fts MATCH "
                  "'cargo AND customs'\""),
            "ORBIT\n");
}

TEST_F(ModernExportTest, JsonLinesAreTheDumpsObjectsUnderFilterAndOrder) {
  makeTable("CAT", {field("NAME", 'C', 6), field("SIZE", 'N', 4), field("NOTE", 'M', 10)},
            {{"pear", "3", "ripe"}, {"*", "fig", "1", ""}, {"apple", "0", "x"}, {"kiwi", "2", ""}});
  ASSERT_EQ(run("dump CAT"), 0) << err_;
  const std::string dump = out_;
  // Cut after each line break, which stays with its line, so that the pieces can be joined again
  // into the expected files. The loop relies on the dump ending in a line break.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t end = dump.find('\n', at) + 1;
    lines.push_back(dump.substr(at, end - at));
    at = end;
  }
  ASSERT_EQ(lines.size(), 4u);
  ASSERT_EQ(run("export CAT jsonl ALL.JSONL --deleted"), 0) << err_;
  // The dump includes deleted records, so only the export with --deleted equals it; the one after
  // it lacks the second line.
  EXPECT_EQ(readFile(path("ALL.JSONL")), dump);
  ASSERT_EQ(run("export CAT jsonl LIVE.JSONL"), 0) << err_;
  EXPECT_EQ(readFile(path("LIVE.JSONL")), lines[0] + lines[2] + lines[3]);
  ASSERT_EQ(run("index CAT 'uppe(name)' NAME"), 0) << err_;
  ASSERT_EQ(run("export CAT jsonl SOME.JSONL --index NAME --filter 'size <> 0' --deleted"), 0)
      << err_;
  // The filter drops apple, whose size is 0, and the index orders the rest as fig, kiwi, pear,
  // which are records 2, 4 and 1.
  EXPECT_EQ(readFile(path("SOME.JSONL")), lines[1] + lines[3] + lines[0]);
  ASSERT_EQ(run("export CAT csv SOME.CSV --index NAME --filter 'size <> 0'"), 0) << err_;
  EXPECT_EQ(readFile(path("SOME.CSV")), "NAME,SIZE,NOTE\r\nkiwi,2,\r\npear,3,ripe\r\n");
  ASSERT_EQ(run("export CAT sqlite SOME.SQLITE --index NAME --filter 'size <> 0'"), 0) << err_;
  // The rows come back by record number, although the index gave kiwi before pear.
  EXPECT_EQ(shell("sqlite3 SOME.SQLITE 'SELECT recno, NAME FROM CAT'"), "1|pear\n4|kiwi\n");
}

TEST_F(ModernExportTest, AMemoThatCannotBeReadIsWrittenEmptyAndNamed) {
  if (!haveReaders()) GTEST_SKIP() << "sqlite3 or python3 not installed";
  makeTable("CAT", {field("NAME", 'C', 6), field("NOTE", 'M', 10)}, {{"one", "x"}, {"two", "y"}});
  // Overwrites the memo pointer of record 1 with a block the small memo file does not have. The
  // export must still succeed, say so in the same words for each format, and go on with record 2.
  setFieldBytes("CAT", 1, "NOTE", "999999");
  for (const char* format : {"csv OUT.CSV", "jsonl OUT.JSONL", "sqlite OUT.SQLITE"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(run(std::string("export CAT ") + format), 0) << err_;
    EXPECT_EQ(
        err_,
        "tobrix-db: CAT.DBT: record 1, NOTE: memo block 999999 is past the end of the file\n");
  }
  EXPECT_EQ(readFile(path("OUT.CSV")), "NAME,NOTE\r\none,\r\ntwo,y\r\n");
  EXPECT_EQ(shell("sqlite3 OUT.SQLITE 'SELECT NAME, NOTE FROM CAT'"), "one|\ntwo|y\n");
}

// A table read whole in record order has its lines made ahead on helper
// threads; under a filter the main thread makes them. Both give the same
// file and say the same, in the same order.
TEST_F(ModernExportTest, LinesMadeAheadAreTheLinesMadeInLine) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 5000; ++i) {
    std::vector<std::string> row;
    // Every seventh record is deleted.
    if (i % 7 == 0) row.push_back("*");
    const std::string n = std::to_string(i);
    // Wrong numbers come every 13 records and wrong dates every 11, so the two fall on live and
    // deleted records alike, and both on record 143. Every third record has a memo, of changing
    // length and with characters that need quoting.
    row.insert(row.end(),
               {"name " + n, i % 13 == 0 ? "1x" : n, i % 11 == 0 ? "19990231" : "20240101",
                i % 3 == 0 ? std::string(i % 600, 'w') + ", \"q\"\r\n" + n : ""});
    rows.push_back(std::move(row));
  }
  makeTable(
      "BIG",
      {field("NAME", 'C', 12), field("SIZE", 'N', 6), field("DAY", 'D', 8), field("NOTE", 'M', 10)},
      rows);
  // Both records are live and neither has a memo of its own. They lie far apart, so their messages
  // would show it if the order depended on which thread finished first.
  setFieldBytes("BIG", 5, "NOTE", "999999");
  setFieldBytes("BIG", 4001, "NOTE", "12ab!");
  for (const char* deleted : {"", " --deleted"}) {
    SCOPED_TRACE(deleted);
    ASSERT_EQ(run(std::string("export BIG csv OUT.CSV") + deleted), 0) << err_;
    const std::string ahead = readFile(path("OUT.CSV")), said = err_;
    // .T. is true for each record, so the filter leaves none out and only changes the way the
    // lines are made.
    ASSERT_EQ(run(std::string("export BIG csv OUT.CSV --filter .T.") + deleted), 0) << err_;
    EXPECT_EQ(readFile(path("OUT.CSV")), ahead);
    EXPECT_EQ(err_, said);
    // Counts the wrong values of the records exported: 384 numbers and 454 dates make 838 with
    // --deleted. Without it the 54 and 64 that lie in deleted records fall away, which leaves 720.
    int odd = 0;
    for (int i = 1; i <= 5000; ++i) {
      if (i % 7 != 0 || *deleted) odd += (i % 13 == 0) + (i % 11 == 0);
    }
    EXPECT_EQ(said,
              "tobrix-db: BIG.DBT: record 5, NOTE: memo block 999999 is past the end of the "
              "file\n"
              "tobrix-db: BIG.DBT: record 4001, NOTE: memo pointer \"12ab!\" is not a block "
              "number\n"
              "tobrix-db: OUT.CSV: " +
                  std::to_string(odd) +
                  " values that are no date or number written empty, the first in record "
                  "11, DAY\n");
  }
}

TEST_F(ModernExportTest, FieldNamesThatClashWithTheAddedColumnsStillWork) {
  makeTable("CLASH",
            {field("RECNO", 'C', 4), field("_DELETED", 'N', 2), field("RECNO_2", 'C', 2),
             field("NAME", 'C', 3)},
            {{"r1", "7", "x", "abc"}, {"*", "r2", "8", "y", ""}});
  ASSERT_EQ(run("export CLASH sqlite OUT.SQLITE --deleted"), 0) << err_;
  // The export adds recno and _deleted, and names are compared without case. RECNO therefore has
  // to give way; RECNO_2 is a field already, so it becomes RECNO_3. _DELETED becomes _DELETED_2.
  EXPECT_EQ(shell("sqlite3 -header OUT.SQLITE 'SELECT * FROM CLASH'"),
            "recno|RECNO_3|_DELETED_2|RECNO_2|NAME|_deleted\n1|r1|7|x|abc|0\n2|r2|8|y||1\n");
  ASSERT_EQ(run("export CLASH csv OUT.CSV --deleted"), 0) << err_;
  // A CSV file gets no column for the record number, so RECNO keeps its name and only _DELETED
  // clashes.
  EXPECT_EQ(readFile(path("OUT.CSV")),
            "RECNO,_DELETED_2,RECNO_2,NAME,_deleted\r\nr1,7,x,abc,false\r\nr2,8,y,,true\r\n");
  // Without the column of the mark, the field keeps its name.
  ASSERT_EQ(run("export CLASH csv OUT.CSV"), 0) << err_;
  EXPECT_TRUE(readFile(path("OUT.CSV")).starts_with("RECNO,_DELETED,RECNO_2,NAME\r\n"));
}

TEST_F(ModernExportTest, AnOutputIsReplacedWholeOrLeftAsItWas) {
  // Large enough for every format to run into the file size limit set below.
  std::string memo(200 * 1024, 'm');
  makeTable("CAT", {field("NAME", 'C', 6), field("NOTE", 'M', 10)}, {{"one", memo}, {"two", "x"}});
  // An old database is replaced, not added to.
  ASSERT_EQ(shell("sqlite3 OUT.SQLITE 'CREATE TABLE OLD (a); INSERT INTO OLD VALUES (1)'"), "");
  ASSERT_EQ(run("export CAT sqlite OUT.SQLITE"), 0) << err_;
  // OLD is no longer listed, so the whole file was replaced.
  EXPECT_EQ(shell("sqlite3 OUT.SQLITE \"SELECT name FROM sqlite_master\""), "CAT\n");
  writeFile(path("OUT.CSV"), "old");
  const std::string database = readFile(path("OUT.SQLITE"));
  // No room: nothing is put in place, and nothing is left behind.
  for (const char* format : {"sqlite OUT.SQLITE", "csv OUT.CSV", "jsonl OUT.CSV"}) {
    SCOPED_TRACE(format);
    // The limit on the file size stands in for a full disk. Its signal is ignored, because it
    // would otherwise end the tool before it could see the failed write and report it.
    EXPECT_EQ(run(std::string("export CAT ") + format, "trap '' XFSZ; ulimit -f 64 && "), 1);
    EXPECT_NE(err_.find("disk full"), std::string::npos) << err_;
  }
  EXPECT_EQ(readFile(path("OUT.SQLITE")), database);
  EXPECT_EQ(readFile(path("OUT.CSV")), "old");
  // What the command reads, and a device, are no place for a database.
  EXPECT_EQ(run("export CAT sqlite cat.dbt"), 1);
  // The lower-case name must still be recognised as CAT.DBT, the memo file the export is reading.
  EXPECT_NE(err_.find("reads"), std::string::npos) << err_;
  EXPECT_EQ(run("export CAT sqlite /dev/null"), 1);
  EXPECT_NE(err_.find("open error /dev/null"), std::string::npos) << err_;
  // The folder's full list shows that the failed exports left no half-written file under another
  // name. err.txt and out.txt come from run() itself.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    left.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"CAT.DBF", "CAT.DBT", "OUT.CSV", "OUT.SQLITE",
                                            "err.txt", "out.txt"}));
}

// An option that the chosen format cannot use is an error and is not passed over. In the last case
// --filter has no expression after it.
TEST_F(ModernExportTest, OptionsOnlyWhereTheyMeanSomething) {
  makeTable("CAT", {field("NAME", 'C', 6), field("SIZE", 'N', 4)}, {{"pear", "3"}});
  struct Case {
    const char* line;
    const char* says;
  };
  for (const Case& c : {Case{"export CAT csv OUT --fts", "--fts is not for the csv export"},
                        Case{"export CAT sdf OUT --deleted", "--deleted is not for the sdf export"},
                        Case{"export CAT sqlite OUT --fts --filter", "unknown option --filter"}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), 1);
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
  }
  // A table with only a number has no text for --fts to search.
  makeTable("NUMS", {field("SIZE", 'N', 4)}, {{"3"}});
  EXPECT_EQ(run("export NUMS sqlite OUT --fts"), 1);
  EXPECT_NE(err_.find("NUMS.DBF has no character or memo field to index"), std::string::npos)
      << err_;
  // All four refusals named OUT, and none of them may have created it.
  EXPECT_FALSE(std::filesystem::exists(path("OUT")));
}

}  // namespace
}  // namespace tobrix::table::testing
