#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

#include "runtime/table/area/append_from.h"
#include "runtime/table/area/merge_supplement.h"
#include "runtime/table/area/table_copy.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/field_value.h"
#include "runtime/table/formats/ntx_index.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/file_damaged.h"
#include "runtime/table/io/read_ahead.h"
#include "runtime/table/io/read_buffer.h"
#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

class DbfTest : public TableTest {
 protected:
  // Runs a python3 script with the Debian dbf modules; false when they are
  // not installed (the test is then skipped).
  static bool havePythonDbf() {
    return std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") == 0;
  }
  int python(const std::string& script) {
    writeFile(path("check.py"), script);
    return std::system(("/usr/bin/python3 " + path("check.py")).c_str());
  }
};

TEST_F(DbfTest, ReadsTablesOtherToolsWrite) {
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed";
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
  ASSERT_EQ(area.recordCount(), 3u);
  EXPECT_EQ(area.field("name").text(),
            "Caf\x82 \x80"
            "a" +
                std::string(13, ' '));
  EXPECT_EQ(area.field("num").number(), 12.5);
  EXPECT_EQ(area.field("num").decimals(), 2);
  EXPECT_EQ(dtos(area.field("day").julian()), "19991231");
  EXPECT_TRUE(area.field("flag").flag());
  EXPECT_EQ(area.field("note").text(), std::string(1200, 'x') + "END");  // three blocks
  EXPECT_FALSE(area.deleted());
  area.skip();
  EXPECT_EQ(area.field("num").number(), -3);
  EXPECT_EQ(area.field("day").julian(), 0);
  EXPECT_EQ(area.field("note").text(), "");
  area.skip();
  EXPECT_TRUE(area.deleted());
  EXPECT_EQ(area.field("note").text(), "two\r\nlines");
  EXPECT_FALSE(area.field("flag").flag());
}

TEST_F(DbfTest, TablesWeWriteReadElsewhere) {
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed";
  makeTable("OURS",
            {field("NAME", 'C', 12), field("NUM", 'N', 7, 2), field("DAY", 'D', 8),
             field("FLAG", 'L', 1), field("NOTE", 'M', 10)},
            {{"Ni\x94"
              "o",
              "1.25", "20240131", "T", std::string(700, 'm') + "!"},
             {"*", "deleted", "-0.50", "", "F", ""},
             {"plain", "", "19000101", "?", "memo"}});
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
  auto put16 = [](std::string& f, std::size_t at, int v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>(v >> 8);
  };
  const Damage damages[] = {
      {"empty file", [](std::string& f) { f.clear(); }},
      {"cut in the header", [](std::string& f) { f.resize(20); }},
      {"FoxPro", [](std::string& f) { f[0] = 0x30; }},
      {"FoxPro with memo", [](std::string& f) { f[0] = static_cast<char>(0xF5); }},
      {"dBASE 7", [](std::string& f) { f[0] = static_cast<char>(0x8C); }},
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
    std::string bad = good;
    d.apply(bad);
    writeFile(path("BAD.DBF"), bad);
    try {
      WorkArea& area = use("BAD");
      for (area.goTop(); !area.eof(); area.skip()) area.field(0);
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
  noEnd.resize(4 * 512 + 2);
  writeFile(path("M.DBT"), noEnd);
  {
    WorkArea& area = use("M");
    area.goTo(2);
    EXPECT_EQ(area.field("note").text(), "bb");
    area.close();
  }
  // A block number past the end of the memo file reads as no memo; a copy
  // that reads it strictly gets an error naming the file and the block.
  writeFile(path("M.DBT"), dbt.substr(0, 3 * 512));
  WorkArea& area = use("M");
  area.goTo(2);
  EXPECT_EQ(area.field("note").text(), "");
  try {
    std::string text;
    area.memo()->appendText(4, text);
    FAIL() << "no error";
  } catch (const FileDamaged& e) {
    EXPECT_NE(e.name().find("M.DBT"), std::string::npos);
    EXPECT_EQ(e.detail(), "memo block 4 is past the end of the file");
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
    EXPECT_NE(prompted_.find("M.DBT (2)"), std::string::npos) << prompted_;
  }
}

// A dBASE IV table with memos, byte by byte as that tool lays it out: table
// version 8Bh; in the memo file the block size at 20, and each memo's block
// starting FF FF 08 00 and a length that counts those 8 bytes. No end marks:
// what follows a memo's text in its last block is left-over bytes.
TEST_F(DbfTest, DBase4MemosAreReadByTheirLength) {
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  auto descriptor = [](const char* name, char type, int length) {
    std::string d(32, '\0');
    d.replace(0, std::strlen(name), name);
    d[11] = type;
    d[16] = static_cast<char>(length);
    return d;
  };
  const std::string first = "First memo\r\nwith a 1A byte \x1a inside";
  std::string second;
  for (int i = 0; i < 70; ++i) second += "line " + std::to_string(i) + ",\r\n";  // over a block
  struct Record {
    const char* name;
    const char* block;
  };
  const Record records[] = {{"Zipper", "1"},  {"Longer", "3"}, {"None", ""},
                            {"TooLong", "6"}, {"NoHead", "4"}, {"Beyond", "99"}};

  for (std::uint32_t blockSize : {512u, 1024u}) {
    SCOPED_TRACE(blockSize);
    // The memo file: header block, then memos at blocks 1, 3 and 6, with
    // leftovers of older texts behind the first.
    std::string dbt(blockSize, '\0');
    dbt.replace(0, 4, le(7, 4));
    dbt.replace(20, 2, le(blockSize, 2));
    auto memoAt = [&](std::uint32_t block, const std::string& text, std::uint32_t length) {
      dbt.resize(static_cast<std::size_t>(block) * blockSize, '\0');
      dbt += std::string("\xff\xff\x08\x00", 4) + le(length, 4) + text;
    };
    memoAt(1, first, static_cast<std::uint32_t>(first.size() + 8));
    dbt += "LEFTOVER OF AN OLDER TEXT\x1a\x1a";
    memoAt(3, second, static_cast<std::uint32_t>(second.size() + 8));
    memoAt(6, "short", 5000);  // says it runs on past the end of the file
    dbt.resize(7 * static_cast<std::size_t>(blockSize), '\0');

    const std::size_t count = std::size(records);
    std::string dbf = "\x8b\x60\x01\x02" + le(count, 4) + le(32 + 2 * 32 + 1, 2) + le(21, 2);
    dbf.resize(32, '\0');
    dbf += descriptor("NAME", 'C', 10) + descriptor("NOTES", 'M', 10) + "\x0d";
    for (const Record& r : records) {
      std::string name = r.name, block = r.block;
      dbf += " " + name + std::string(10 - name.size(), ' ') + std::string(10 - block.size(), ' ') +
             block;
    }
    dbf += "\x1a";
    writeFile(path("D4.DBF"), dbf);
    writeFile(path("D4.DBT"), dbt);

    WorkArea& area = use("D4");
    area.goTo(1);
    EXPECT_EQ(area.field("NOTES").text(), first);
    area.goTo(2);
    EXPECT_EQ(area.field("NOTES").text(), second);
    area.goTo(3);
    EXPECT_EQ(area.field("NOTES").text(), "");
    // Damaged memos read as none, and a strict reader is told why.
    const std::pair<std::uint32_t, const char*> damaged[] = {
        {4, "memo block 6 has a length that does not fit the file"},
        {5, "memo block 4 does not start with a memo head"},
        {6, "memo block 99 is past the end of the file"}};
    for (const auto& [recno, cause] : damaged) {
      area.goTo(recno);
      EXPECT_EQ(area.field("NOTES").text(), "") << recno;
      std::string text;
      EXPECT_FALSE(area.memo()->readField(area.table().fieldBytes(1), text));
      EXPECT_EQ(area.memo()->problem(), cause);
      try {
        area.memo()->appendText(memoBlockNumber(area.table().fieldBytes(1)), text);
        ADD_FAILURE() << "no error for record " << recno;
      } catch (const FileDamaged& e) {
        EXPECT_EQ(e.kind(), ErrorKind::OpenError) << recno;
        EXPECT_NE(e.name().find("D4.DBT"), std::string::npos) << e.name();
        EXPECT_EQ(e.detail(), cause);
      }
      EXPECT_EQ(text, "");
    }
    area.close();

    // A memo added to such a file is laid out the same way.
    auto memo = MemoFile::open(path("D4.DBT"), true, MemoFormat::DBase4);
    const std::uint32_t block = memo->append("appended");
    memo->flush();
    EXPECT_EQ(block, 7u);
    EXPECT_EQ(memo->text(block), "appended");
    const std::string written = readFile(path("D4.DBT"));
    EXPECT_EQ(written.size(), 8u * blockSize);
    EXPECT_EQ(written.substr(0, 4), le(8, 4));
    EXPECT_EQ(written.substr(7u * blockSize, 16),
              std::string("\xff\xff\x08\x00\x10\x00\x00\x00", 8) + "appended");

    // Its good records appended to a dBASE III table keep their texts whole.
    writeFile(path("D4.DBF"),
              dbf.substr(0, 4) + le(3, 4) + dbf.substr(8, 32 + 2 * 32 + 1 - 8 + 3 * 21));
    makeTable("D3", {field("NAME", 'C', 10), field("NOTES", 'M', 10)}, {});
    WorkArea& target = use("D3");
    EXPECT_EQ(appendFrom(target, path("D4")), 3u);
    target.goTo(1);  // a dBASE III memo ends at its first 1Ah
    EXPECT_EQ(target.field("NOTES").text(), first.substr(0, first.find('\x1a')));
    target.goTo(2);
    EXPECT_EQ(target.field("NOTES").text(), second);
    target.close();
  }
}

// Whole numbers take a short way; everything else reads as before.
TEST(ParseNumber, StoredNumbers) {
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

// Memo pointers: the usual right-aligned form takes a short way, the rest
// reads the same as ever; anything but blanks around digits is no pointer.
TEST(MemoPointer, BlanksAroundDigits) {
  const struct {
    std::string_view bytes;
    bool pointer;
    std::uint32_t block;
  } cases[] = {
      {"      3264", true, 3264},
      {"          ", true, 0},
      {"  12345678", true, 12345678},
      {" 123456789", true, 123456789},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"  00000007", true, 7},
      {"3264      ", true, 3264},
      {"  3264    ", true, 3264},
      {std::string_view("\0\0\0\0\0\0\0\0\09", 10), true, 9},
      {std::string_view("  \0\0\0\0\0\0\09", 10), true, 9},
      {"  12 34567", false, 0},
      {"  1234:678", false, 0},
      {"  12/45678", false, 0},
      {"  1234567\xB9", false, 0},
      {"  12ab!   ", false, 0},
      {"   -123456", false, 0},
      {"123", true, 123},
      {"", true, 0},
      {"   000000000012", true, 12},
      {"99999999999", false, 0},
  };
  for (const auto& c : cases) {
    std::uint32_t block = 0;
    EXPECT_EQ(parseMemoPointer(c.bytes, block), c.pointer) << c.bytes;
    if (c.pointer) {
      EXPECT_EQ(block, c.block) << c.bytes;
    }
  }
}

// Memos a damaged or unusual disc holds, in both memo layouts: pointers
// past the end of the memo file or not a number read as no memo, with the
// cause told to whoever asks; a memo of more than a megabyte is read whole,
// found by a search, and carried through a sort only as far as a report
// writes.
TEST_F(DbfTest, UnreadableMemosAreEmptyAndLongOnesWhole) {
  std::string big;
  while (big.size() < 1300 * 1000) big += "filler words of a long description ";
  big += "deepword at the end.";
  for (MemoFormat format : {MemoFormat::DBase3, MemoFormat::DBase4}) {
    SCOPED_TRACE(format == MemoFormat::DBase3 ? "dBASE III" : "dBASE IV");
    makeTable("M", {field("NAME", 'C', 8), field("NOTE", 'M', 10)},
              {{"good", "short text"},
               {"past", "x"},
               {"garbled", "y"},
               {"big", big},
               {"after", "after the damage"}});
    if (format == MemoFormat::DBase4) rewriteAsDBase4("M");
    setFieldBytes("M", 2, "NOTE", "999999");
    setFieldBytes("M", 3, "NOTE", "12ab!");
    WorkArea& area = use("M");
    ASSERT_EQ(area.table().memoFormat(), format);
    const std::pair<std::uint32_t, const char*> cases[] = {
        {2, "memo block 999999 is past the end of the file"},
        {3, "memo pointer \"12ab!\" is not a block number"}};
    for (const auto& [recno, cause] : cases) {
      area.goTo(recno);
      EXPECT_EQ(area.field("NOTE").text(), "");
      std::string text = "kept";
      EXPECT_FALSE(area.memo()->readField(area.table().fieldBytes(1), text));
      EXPECT_EQ(text, "kept");
      EXPECT_EQ(area.memo()->problem(), cause);
    }
    area.goTo(4);
    EXPECT_EQ(area.field("NOTE").text(), big);
    area.goTo(5);
    EXPECT_EQ(area.field("NOTE").text(), "after the damage");

    // A search in table order passes over the damage and into the long memo.
    for (const auto& [word, recno] : {std::pair{"DEEPWORD", 4u}, std::pair{"DAMAGE", 5u}}) {
      area.setFilter(std::string("\"") + word + "\"$uppe(name+note)");
      area.goTop();
      EXPECT_EQ(area.recno(), recno) << word;
    }
    area.setFilter("");

    // A listing's sort carries the start of every memo, the damaged ones
    // empty.
    OrderedRecords records = area.indexOn("name", path("TEMP"), {"NAME", "NOTE"});
    std::vector<std::string> notes;
    while (records.next()) notes.emplace_back(records.bytes("NOTE"));
    EXPECT_EQ(notes, (std::vector<std::string>{"after the damage",
                                               big.substr(0, OrderedRecords::kMemoBytes), "",
                                               "short text", ""}));
    area.close();
  }
}

// The bound on one memo: a file that holds no end of it (no end mark, or a
// length past the bound) gives the first 64 MiB, and says so.
TEST_F(DbfTest, AMemoIsReadNoFurtherThanItsBound) {
  const std::uint64_t size = dbt::kMaxMemoBytes + 8 * 512;
  for (MemoFormat format : {MemoFormat::DBase3, MemoFormat::DBase4}) {
    std::string head(1024, 'a');
    head.replace(0, 4, std::string("\x02\x00\x00\x00", 4));
    head.replace(4, 508, std::string(508, '\0'));
    head.replace(20, 2, std::string("\x00\x02", 2));
    if (format == MemoFormat::DBase4) {
      head.replace(512, 8, std::string("\xff\xff\x08\x00\x00\x00\x00\x05", 8));  // 80 MiB
    }
    writeFile(path("BIG.DBT"), head);
    std::filesystem::resize_file(path("BIG.DBT"),
                                 format == MemoFormat::DBase4 ? 0x5000000 + 512 : size);
    auto memo = MemoFile::open(path("BIG.DBT"), false, format);
    std::string text;
    EXPECT_FALSE(memo->readText(1, text));
    EXPECT_EQ(text.size(), dbt::kMaxMemoBytes);
    EXPECT_EQ(memo->problem(), "memo block 1 runs on past 64 MiB");
    // A reader that asks for the start only has what it asked for.
    text.clear();
    EXPECT_TRUE(memo->readText(1, text, 100));
    EXPECT_EQ(text.size(), 100u);
    EXPECT_THROW(memo->appendText(1, text), FileDamaged);
    EXPECT_EQ(text.size(), 100u);
  }
}

TEST_F(DbfTest, CharacterFieldsLongerThan255) {
  makeTable("L", {field("LONG", 'C', 300), field("N", 'N', 3)},
            {{std::string(299, 'x') + "y", "7"}});
  const std::string bytes = readFile(path("L.DBF"));
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 16]), 300 % 256);
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 17]), 1);  // the high byte
  WorkArea& area = use("L");
  EXPECT_EQ(area.field("long").text(), std::string(299, 'x') + "y");
  EXPECT_EQ(area.field("n").number(), 7);
}

TEST_F(DbfTest, RecordsPastTheCountAreNotPartOfTheTable) {
  makeTable("C", {field("NAME", 'C', 4)}, {{"a"}, {"b"}});
  std::string bytes = readFile(path("C.DBF"));
  bytes.pop_back();  // the 1Ah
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
    memo.append(i % 7 == 0 ? 1400 : 40 + i % 300, static_cast<char>('a' + i % 26));
    rows.push_back({"record " + std::to_string(i), memo});
  }
  makeTable("B", {field("NAME", 'C', 100), field("NOTES", 'M', 10)}, rows);
  WorkArea& area = use("B");
  std::vector<std::string> forwards, backwards;
  for (area.goTop(); !area.eof(); area.skip())
    forwards.push_back(area.field("name").text() + area.field("notes").text());
  for (area.goBottom(); !area.bof(); area.skip(-1))
    backwards.insert(backwards.begin(), area.field("name").text() + area.field("notes").text());
  ASSERT_EQ(forwards.size(), rows.size());
  EXPECT_EQ(forwards.front(),
            rows.front()[0] + std::string(100 - rows.front()[0].size(), ' ') + rows.front()[1]);
  EXPECT_TRUE(backwards == forwards);  // not printed: a megabyte of text
}

// A scan over more than a few read windows of table and memo file, whose
// next windows are read meanwhile, sees every record and text as stored,
// also when it jumps back into the middle and scans on from there.
TEST_F(DbfTest, AScanReadAheadSeesWhatIsStored) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 12000; ++i) {
    std::string memo = "text " + std::to_string(i) + " ";
    memo.append(i % 50 == 0 ? 3000 : 60 + i % 400, static_cast<char>('a' + i % 26));
    rows.push_back({"record " + std::to_string(i), memo});
  }
  makeTable("R", {field("NAME", 'C', 250), field("NOTES", 'M', 10)}, rows);
  WorkArea& area = use("R");
  auto expected = [&](std::uint32_t recno) {
    const auto& row = rows[recno - 1];
    return row[0] + std::string(250 - row[0].size(), ' ') + row[1];
  };
  std::uint32_t wrong = 0, seen = 0;
  auto scanFrom = [&](std::uint32_t first) {
    for (area.goTo(first); !area.eof(); area.skip()) {
      ++seen;
      if (area.field("name").text() + area.field("notes").text() != expected(area.recno()))
        wrong = wrong == 0 ? area.recno() : wrong;
    }
  };
  scanFrom(1);
  scanFrom(7001);
  EXPECT_EQ(seen, 12000u + 5000u);
  EXPECT_EQ(wrong, 0u);
}

// The piece read ahead is handed over only for the offset and length it was
// started for, as many bytes as the file holds there (after the lead of
// the offset's line), once.
TEST_F(DbfTest, ReadAheadHandsOverOnlyThePieceStarted) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>('A' + i % 26);
  writeFile(path("P.BIN"), bytes);
  File file = File::openExisting(path("P.BIN"), false);
  ReadAhead ahead(file);
  ReadBuffer buffer;
  auto read = [&](std::uint64_t offset) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kReadLine, 0u);
    EXPECT_EQ(leadOf(offset), offset % 64);
    return std::string(buffer.begin() + static_cast<std::ptrdiff_t>(leadOf(offset)), buffer.end());
  };
  EXPECT_FALSE(ahead.take(0, 10, buffer));
  ahead.start(100, 50);
  EXPECT_FALSE(ahead.take(100, 49, buffer));
  EXPECT_FALSE(ahead.take(101, 50, buffer));
  ASSERT_TRUE(ahead.take(100, 50, buffer));
  EXPECT_EQ(read(100), bytes.substr(100, 50));
  EXPECT_FALSE(ahead.take(100, 50, buffer));
  ahead.start(4990, 100);  // the file ends first
  ASSERT_TRUE(ahead.take(4990, 100, buffer));
  EXPECT_EQ(read(4990), bytes.substr(4990));
  ahead.start(0, 20);
  ahead.drop();
  buffer.assign(3, 'x');
  EXPECT_FALSE(ahead.take(0, 20, buffer));
  EXPECT_EQ(buffer.size(), 3u);
  ahead.start(0, 20);  // left in flight for the destructor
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
  prompts.retry = [&](const RuntimeError& e) {
    EXPECT_EQ(e.description(), "open error " + path("LATE.DBF") + " (2)");
    std::filesystem::rename(path("HIDDEN.DBF"), path("LATE.DBF"));
    return ++asked == 1;
  };
  setErrorPrompts(prompts);
  EXPECT_EQ(use("LATE").recordCount(), 1u);
  EXPECT_EQ(asked, 1);
}

// A lock of another program's: an open file description of its own, which
// meets this program's holds as another process's lock would.
bool otherProgramLocks(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

TEST_F(FileErrorTest, ATableInUseElsewhereIsOpenError32UntilItIsLetGo) {
  makeTable("T", {field("NAME", 'C', 4)}, {{"x"}});
  const int other = ::open(path("T.DBF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(otherProgramLocks(other, F_WRLCK));
  std::vector<std::string> asked;
  ErrorPrompts prompts;
  prompts.retry = [&](const RuntimeError& e) {
    asked.push_back(e.description());
    if (asked.size() == 2) otherProgramLocks(other, F_UNLCK);  // the other program ends
    return true;
  };
  setErrorPrompts(prompts);
  WorkArea& area = use("T");
  const std::string inUse = "open error " + path("T.DBF") + " (32)";
  EXPECT_EQ(asked, (std::vector<std::string>{inUse, inUse}));

  // Now this program holds it, for as long as any area has it open.
  EXPECT_FALSE(otherProgramLocks(other, F_RDLCK));
  Workspace::instance().select(2);
  EXPECT_EQ(use("T").recordCount(), 1u);
  area.close();
  EXPECT_FALSE(otherProgramLocks(other, F_RDLCK));
  Workspace::instance().closeAll();
  EXPECT_TRUE(otherProgramLocks(other, F_WRLCK));
  ::close(other);
}

TEST_F(FileErrorTest, TablesOpenedSharedLetReadersInAndCannotBeMergedInto) {
  makeTable("T", {field("NAME", 'C', 4)}, {{"x"}});
  makeTable("MORE", {field("NAME", 'C', 4)}, {{"y"}});
  setTableSharing(host::Sharing::Shared);
  WorkArea& area = use("T");
  const int other = ::open(path("T.DBF").c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_TRUE(otherProgramLocks(other, F_RDLCK));
  ::close(other);
  for (auto merge : {+[](WorkArea&a, const std::string&s) { mergeSupplement(a, s); },
                     +[](WorkArea&a, const std::string&s) { appendFrom(a, s); }}) {
    try {
      merge(area, path("MORE"));
      ADD_FAILURE() << "merged into a shared table";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ExclusiveRequired);
    }
  }
  setTableSharing(host::Sharing::Exclusive);
  EXPECT_EQ(area.recordCount(), 1u);
  EXPECT_TRUE(std::filesystem::exists(path("MORE.DBF")));
}

TEST_F(FileErrorTest, OnlyRegularFilesAreOpenedOrCreated) {
  // In place of a table, memo or index file: a named pipe with no writer
  // (opening it for reading would wait for one), a folder and a device.
  ASSERT_EQ(::mkfifo(path("PIPE.DBF").c_str(), 0600), 0);
  std::filesystem::create_directory(path("FOLDER.DBF"));
  std::filesystem::create_symlink("/dev/null", path("DEVICE.DBF"));
  const struct {
    const char* name;
    int error;
  } cases[] = {{"PIPE.DBF", EINVAL}, {"FOLDER.DBF", EISDIR}, {"DEVICE.DBF", EINVAL}};
  const std::function<void(const std::string&)> opens[] = {
      [](const std::string& n) { DbfTable::open(n); },
      [](const std::string& n) { MemoFile::open(n); },
      [](const std::string& n) { NtxIndex::open(n); },
      [](const std::string& n) { File::openExisting(n, true); },
      [](const std::string& n) { File::create(n); },
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(opens); ++i) {
      prompted_.clear();
      EXPECT_THROW(opens[i](path(c.name)), ProgramEnd) << c.name << " " << i;
      EXPECT_EQ(prompted_, "open error " + path(c.name) + " (" + std::to_string(c.error) + ")")
          << c.name << " " << i;
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(path("PIPE.DBF")));
  EXPECT_TRUE(std::filesystem::is_directory(path("FOLDER.DBF")));
}

TEST_F(FileErrorTest, AFailedWriteIsDiskFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  makeTable("T", {field("NAME", 'C', 4)}, {{"x"}});
  WorkArea& area = use("T");
  try {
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
