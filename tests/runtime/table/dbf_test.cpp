/*
 * Checks the table and memo file formats from the byte level up. Tables are exchanged with
 * Python's dbf modules in both directions, then header bytes, record counts and memo blocks are
 * altered on disk to see what the reader accepts and which error it raises. Most tests build a
 * table with makeTable, may rewrite its bytes with readFile and writeFile, then open it through
 * use and walk it as a WorkArea. Errors surface either as a RuntimeError or, once a retry prompt
 * is answered N, as ProgramEnd with the prompt's text kept in prompted_. The last tests replace
 * that prompt and force a write to fail.
 */
#include <cstdlib>
#include <functional>

#include "runtime/table/dbf_reader.h"
#include "runtime/table/field_value.h"
#include "runtime/table/file_io.h"
#include "runtime/table/table_copy.h"
#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

class DbfTest : public TableTest {
 protected:
  // Runs a python3 script with the Debian dbf modules; false when they are
  // not installed (the test is then skipped).
  static bool havePythonDbf() {
    // The shell gives 0 only if the interpreter starts and both imports succeed, so a missing
    // python3 also counts as not installed.
    return std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") == 0;
  }
  // The result is the raw status from std::system, not the script's exit code: on Linux,
  // sys.exit(1) comes back as 256. Compare it with 0 only.
  int python(const std::string& script) {
    writeFile(path("check.py"), script);
    return std::system(("/usr/bin/python3 " + path("check.py")).c_str());
  }
};

TEST_F(DbfTest, ReadsTablesOtherToolsWrite) {
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed";
  // The script's lines start at column 0 because Python reads their indentation. The raw string is
  // broken twice to put the path between the script's own quotes. ASSERT rather than EXPECT, since
  // without the file nothing below can run.
  ASSERT_EQ(python(R"(
import dbf, datetime
t = dbf.Table(')" + path("OTHER.DBF") +
                   R"(', 'NAME C(20); NUM N(8,2); DAY D; FLAG L; NOTE M',
              dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Caf\u00e9 \u00c7a', 12.5, datetime.date(1999, 12, 31), True, 'x' * 1200 + 'END'))
t.append(('second', -3, None, False, ''))
t.append(('gone', 0, datetime.date(2000, 2, 29), None, 'two\r\nlines'))
dbf.delete(t[2])
t.close()
)"),
            0);
  WorkArea& area = use("OTHER");
  // The count includes the third record although it is marked deleted.
  ASSERT_EQ(area.recordCount(), 3u);
  // The literal is split after \x80 because a hex escape would swallow the following "a" as
  // another digit. The text is 7 bytes in code page 437, so 13 blanks fill the field's 20.
  EXPECT_EQ(area.field("name").text(),
            "Caf\x82 \x80"
            "a" +
                std::string(13, ' '));
  EXPECT_EQ(area.field("num").number(), 12.5);
  EXPECT_EQ(area.field("num").decimals(), 2);
  EXPECT_EQ(dtos(area.field("day").julian()), "19991231");
  EXPECT_TRUE(area.field("flag").flag());
  // The 1203 bytes run past two blocks of 512 (1024), so the text has to be joined across block
  // edges.
  EXPECT_EQ(area.field("note").text(), std::string(1200, 'x') + "END");  // three blocks
  EXPECT_FALSE(area.deleted());
  area.skip();
  EXPECT_EQ(area.field("num").number(), -3);
  // A date stored as None reads as day number 0, the empty date.
  EXPECT_EQ(area.field("day").julian(), 0);
  EXPECT_EQ(area.field("note").text(), "");
  area.skip();
  EXPECT_TRUE(area.deleted());
  EXPECT_EQ(area.field("note").text(), "two\r\nlines");
  // The flag was written as None, neither true nor false; it reads as false.
  EXPECT_FALSE(area.field("flag").flag());
}

TEST_F(DbfTest, TablesWeWriteReadElsewhere) {
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed";
  // A leading "*" marks a row deleted and is not a field value, so that row has one cell more than
  // there are fields.
  makeTable("OURS",
            {field("NAME", 'C', 12), field("NUM", 'N', 7, 2), field("DAY", 'D', 8),
             field("FLAG", 'L', 1), field("NOTE", 'M', 10)},
            {{"Ni\x94"
              "o",
              "1.25", "20240131", "T", std::string(700, 'm') + "!"},
             {"*", "deleted", "-0.50", "", "F", ""},
             {"plain", "", "19000101", "?", "memo"}});
  // dbfread keeps deleted records apart, hence two in records and one in deleted. The blank
  // number, the blank date and the "?" flag must each come back as None, not as zero or false. On
  // a mismatch the script prints what it read and exits 1.
  EXPECT_EQ(python(R"(
import dbfread, datetime, sys
t = dbfread.DBF(')" +
                   path("OURS.DBF") + R"(', encoding='cp437', load=True)
r = t.records
d = t.deleted
ok = (len(r) == 2 and len(d) == 1
  and r[0]['NAME'] == 'Ni\u00f6o' and r[0]['NUM'] == 1.25
  and r[0]['DAY'] == datetime.date(2024, 1, 31) and r[0]['FLAG'] is True
  and r[0]['NOTE'] == 'm' * 700 + '!'
  and r[1]['DAY'] == datetime.date(1900, 1, 1) and r[1]['FLAG'] is None and r[1]['NOTE'] == 'memo'
  and r[1]['NUM'] is None
  and d[0]['NAME'] == 'deleted' and d[0]['NUM'] == -0.5 and d[0]['DAY'] is None)
if not ok:
  print(r, d)
sys.exit(0 if ok else 1)
)"),
            0);
}

TEST_F(DbfTest, DamagedTablesGiveAnOpenErrorNamingTheFile) {
  makeTable("GOOD", {field("NAME", 'C', 10), field("NUM", 'N', 4)},
            {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  const std::string good = readFile(path("GOOD.DBF"));
  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  // Header numbers are stored low byte first: 60000 (EA60h) becomes 60h, EAh.
  auto put16 = [](std::string& f, std::size_t at, int v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>(v >> 8);
  };
  // Offsets follow the dBASE III header: the record count at 4 to 7, the header length at 8, the
  // record length at 10, then one 32-byte descriptor per field from 32, with the type at 11 and
  // the decimals at 17 inside it. So 64 + 17 is NUM's decimals, set to 9 for a width of 4. A
  // record here takes 1 + 10 + 4 = 15 bytes, which is why a length of 5 cannot hold the fields.
  const Damage damages[] = {
      {"empty file", [](std::string& f) { f.clear(); }},
      {"cut in the header", [](std::string& f) { f.resize(20); }},
      {"not dBASE III", [](std::string& f) { f[0] = 0x30; }},
      {"header longer than the file", [&](std::string& f) { put16(f, 8, 60000); }},
      {"header shorter than itself", [&](std::string& f) { put16(f, 8, 10); }},
      {"record length zero", [&](std::string& f) { put16(f, 10, 0); }},
      {"record length below the fields", [&](std::string& f) { put16(f, 10, 5); }},
      {"count past the end", [](std::string& f) { f[4] = 100; }},
      {"huge count", [](std::string& f) { f[7] = '\x7f'; }},
      {"unknown field type", [](std::string& f) { f[32 + 11] = 'Q'; }},
      {"no fields", [](std::string& f) { f[32] = 0x0D; }},
      {"records cut off", [](std::string& f) { f.resize(f.size() - 12); }},
      {"decimals above width", [](std::string& f) { f[64 + 17] = 9; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each case damages a fresh copy, so the damages never add up.
    std::string bad = good;
    d.apply(bad);
    writeFile(path("BAD.DBF"), bad);
    try {
      WorkArea& area = use("BAD");
      // The walk touches every record, so damage that opening lets through still has to show when
      // the records are read.
      for (area.goTop(); !area.eof(); area.skip()) area.field(0);
      // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::OpenError);
      EXPECT_NE(e.name().find("BAD.DBF"), std::string::npos) << e.name();
    } catch (const ProgramEnd&) {
      // Offered for retry, answered N.
      EXPECT_NE(prompted_.find("open error"), std::string::npos) << prompted_;
      EXPECT_NE(prompted_.find("BAD.DBF"), std::string::npos) << prompted_;
    }
  }
}

TEST_F(DbfTest, MemoFileBoundsAndEndMarks) {
  makeTable("M", {field("NAME", 'C', 4), field("NOTE", 'M', 10)},
            {{"one", std::string(1500, 'a')}, {"two", "bb"}, {"none", ""}});
  std::string dbf = readFile(path("M.DBF"));
  std::string dbt = readFile(path("M.DBT"));
  // The 1500 bytes and their end mark fit in three blocks (1536), and the empty note takes none.
  // The second record's text therefore starts at block 4, which the cuts below rely on.
  ASSERT_EQ(dbt.size(), 5u * 512);  // header, 3 blocks, 1 block
  {
    WorkArea& area = use("M");
    EXPECT_EQ(area.field("note").text().size(), 1500u);
    area.skip();
    EXPECT_EQ(area.field("note").text(), "bb");
    area.skip();
    EXPECT_EQ(area.field("note").text(), "");
    area.close();
  }
  // The last memo without its end mark reads to the end of the file.
  std::string noEnd = dbt;
  // Block 4 starts at byte 2048; keeping two bytes of it leaves "bb" and nothing after.
  noEnd.resize(4 * 512 + 2);
  writeFile(path("M.DBT"), noEnd);
  {
    WorkArea& area = use("M");
    area.goTo(2);
    EXPECT_EQ(area.field("note").text(), "bb");
    area.close();
  }
  // A block number past the end of the memo file is an error naming it.
  writeFile(path("M.DBT"), dbt.substr(0, 3 * 512));
  WorkArea& area = use("M");
  // Only blocks 0 to 2 are left, and this record points to block 4. The table still opens; the
  // error comes when the note is read.
  area.goTo(2);
  try {
    area.field("note");
    FAIL() << "no error";
  } catch (const FileDamaged& e) {
    EXPECT_NE(e.name().find("M.DBT"), std::string::npos);
    EXPECT_NE(e.detail().find("past the end"), std::string::npos);
  }
  area.close();
  // A memo file too short for its header cannot be opened.
  writeFile(path("M.DBT"), "ab");
  EXPECT_THROW(use("M"), ProgramEnd);
  EXPECT_NE(prompted_.find("M.DBT"), std::string::npos) << prompted_;
  // A missing memo file is an open error.
  std::remove(path("M.DBT").c_str());
  try {
    use("M");
    FAIL() << "no error";
  } catch (const ProgramEnd&) {
    // The 2 is the system's error number for a file that does not exist (ENOENT).
    EXPECT_NE(prompted_.find("M.DBT (2)"), std::string::npos) << prompted_;
  }
}

// Whole numbers take a short way; everything else reads as before.
TEST(ParseNumber, StoredNumbers) {
  // Blanks between digits are skipped, a comma counts as the decimal point, and text that does not
  // start as a number gives 0. The "7\0" case needs its explicit length, or the view would end
  // before the zero byte. The 16-digit number is below 2^53, so a double holds it exactly.
  const std::pair<std::string_view, double> cases[] = {{"  12", 12},
                                                       {" -3", -3},
                                                       {"1 2", 12},
                                                       {" 2.5", 2.5},
                                                       {"", 0},
                                                       {"   ", 0},
                                                       {"  -", 0},
                                                       {"1,5", 1.5},
                                                       {std::string_view("7\0", 2), 7},
                                                       {"x1", 0},
                                                       {"-0", 0},
                                                       {"12 ", 12},
                                                       {"1234567890123456", 1234567890123456.0},
                                                       {"1e3", 1000}};
  for (const auto& [bytes, number] : cases) EXPECT_EQ(parseNumber(bytes), number) << bytes;
}

TEST_F(DbfTest, CharacterFieldsLongerThan255) {
  makeTable("L", {field("LONG", 'C', 300), field("N", 'N', 3)},
            {{std::string(299, 'x') + "y", "7"}});
  const std::string bytes = readFile(path("L.DBF"));
  // The length is split over two bytes, the second being the one that holds decimals in numeric
  // fields: 44 + 1 * 256 = 300.
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 16]), 300 % 256);
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 17]), 1);  // the high byte
  WorkArea& area = use("L");
  EXPECT_EQ(area.field("long").text(), std::string(299, 'x') + "y");
  // N lies behind the long field, so it reads as 7 only if the full 300 bytes are counted in its
  // offset.
  EXPECT_EQ(area.field("n").number(), 7);
}

TEST_F(DbfTest, RecordsPastTheCountAreNotPartOfTheTable) {
  makeTable("C", {field("NAME", 'C', 4)}, {{"a"}, {"b"}});
  std::string bytes = readFile(path("C.DBF"));
  bytes.pop_back();  // the 1Ah
  // A blank deletion flag and four letters make exactly one whole record of 5 bytes, which would
  // pass for a third one if the file's size were trusted over the header's count of 2.
  bytes += " junk\x1A";
  writeFile(path("C.DBF"), bytes);
  WorkArea& area = use("C");
  EXPECT_EQ(area.recordCount(), 2u);
  area.goBottom();
  EXPECT_EQ(area.field("name").text(), "b   ");
  area.skip();
  EXPECT_TRUE(area.eof());
}

TEST_F(DbfTest, BackwardsReadsTheSameRecordsAndTextsAsForwards) {
  // Far more records and memo blocks than one read-ahead window holds, with
  // texts of one block and of several, so that reading backwards crosses
  // window edges inside records and inside texts.
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 1500; ++i) {
    std::string memo = "text " + std::to_string(i) + " ";
    // Every seventh text takes three blocks, the others (at most 349 bytes) one.
    memo.append(i % 7 == 0 ? 1400 : 40 + i % 300, static_cast<char>('a' + i % 26));
    rows.push_back({"record " + std::to_string(i), memo});
  }
  makeTable("B", {field("NAME", 'C', 100), field("NOTES", 'M', 10)}, rows);
  WorkArea& area = use("B");
  std::vector<std::string> forwards, backwards;
  for (area.goTop(); !area.eof(); area.skip())
    forwards.push_back(area.field("name").text() + area.field("notes").text());
  // Skipping back from record 1 stays there and sets BOF, so the loop ends after taking that
  // record once. Inserting at the front puts the list in forward order for the comparison.
  for (area.goBottom(); !area.bof(); area.skip(-1))
    backwards.insert(backwards.begin(), area.field("name").text() + area.field("notes").text());
  ASSERT_EQ(forwards.size(), rows.size());
  // Checked against the source row as well, since two walks that were wrong in the same way would
  // still agree. The name is padded to its width, the memo is not.
  EXPECT_EQ(forwards.front(),
            rows.front()[0] + std::string(100 - rows.front()[0].size(), ' ') + rows.front()[1]);
  EXPECT_TRUE(backwards == forwards);  // not printed: a megabyte of text
}

}  // namespace
}  // namespace tobrix::table::testing

namespace tobrix::table::testing {
namespace {

class FileErrorTest : public TableTest {};

TEST_F(FileErrorTest, RetryOpensWhatAppearedMeanwhile) {
  makeTable("LATE", {field("NAME", 'C', 4)}, {{"x"}});
  std::filesystem::rename(path("LATE.DBF"), path("HIDDEN.DBF"));
  int asked = 0;
  ErrorPrompts prompts;
  // The file is put back before the answer is given, because the open is tried again on true. Only
  // the first call answers true, so asked also shows that one retry was enough.
  prompts.retry = [&](const RuntimeError& e) {
    EXPECT_EQ(e.description(), "open error " + path("LATE.DBF") + " (2)");
    std::filesystem::rename(path("HIDDEN.DBF"), path("LATE.DBF"));
    return ++asked == 1;
  };
  setErrorPrompts(prompts);
  EXPECT_EQ(use("LATE").recordCount(), 1u);
  EXPECT_EQ(asked, 1);
}

TEST_F(FileErrorTest, AFailedWriteIsDiskFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  makeTable("T", {field("NAME", 'C', 4)}, {{"x"}});
  WorkArea& area = use("T");
  try {
    // On Linux /dev/full can be opened, but writes to it fail with "no space left" (ENOSPC), so
    // the error comes from writing and not from opening.
    copyToText(area, "/dev/full", TextFormat::Sdf);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::DiskFull);
  }
  area.close();
  EXPECT_THROW(area.field(0), RuntimeError);  // no table: database required
}

}  // namespace
}  // namespace tobrix::table::testing
