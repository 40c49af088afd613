/*
 * Runs the built tobrix-db tool through a shell on a small table and checks its exit status, its
 * two output streams and the files it leaves. Every test begins with the table CAT from SetUp and
 * sends its command lines through run(), which keeps the captured texts in out_ and err_ until the
 * next call. The fixture makes no index, so a test that reads NAME must first have the tool build
 * it.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "runtime/table/table_fixture.h"

namespace tobrix::table::testing {
namespace {

class TobrixDbTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    tool_ = std::string(TOBRIX_BINARY_DIR) + "/tobrix-db";
    if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "tobrix-db not built";
    // A leading "*" marks a record as deleted, so the second row has six entries for five fields;
    // its blanks show how empty values print. The byte \x82 is é in the DOS code page, which tells
    // converted output from raw bytes.
    makeTable("CAT",
              {field("NAME", 'C', 8), field("DAY", 'D', 8), field("SIZE", 'N', 6, 1),
               field("OK", 'L', 1), field("NOTE", 'M', 10)},
              {{"Caf\x82", "19991231", "12.5", "T", "say \"hi\"\r\nbye\\"},
               {"*", "ant", "", "", "?", ""},
               {"BEE", "20000101", "-3", "F", "x"}});
  }
  // Runs tobrix-db with the arguments (a shell line); returns the exit
  // status and leaves standard output and error in out_ and err_. The
  // standard output goes where `redirect` says.
  int run(const std::string& arguments, const std::string& redirect = ">out.txt") {
    // The redirections are opened after the cd, so relative names land in the test's directory.
    // The arguments reach the shell as they are; an expression with parentheses needs its own
    // quotes.
    std::string command =
        "cd " + dir_ + " && " + tool_ + " " + arguments + " " + redirect + " 2>err.txt";
    int status = std::system(command.c_str());
    // With another redirect the run leaves out.txt alone, and out_ is then what an earlier run
    // wrote.
    out_ = readFile(path("out.txt"));
    err_ = readFile(path("err.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string tool_, out_, err_;
};

TEST_F(TobrixDbTest, DumpPrintsOneJsonObjectPerRecord) {
  ASSERT_EQ(run("dump CAT"), 0) << err_;
  // Text keeps its padding: the four letters of Café are followed by four blanks, and \x82 comes
  // out as the UTF-8 pair C3 A9. An empty date or memo is "", an empty number or logical null.
  EXPECT_EQ(out_,
            "{\"_recno\":1,\"_deleted\":false,\"NAME\":\"Caf\xC3\xA9    \",\"DAY\":\"19991231\","
            "\"SIZE\":12.5,\"OK\":true,\"NOTE\":\"say \\\"hi\\\"\\r\\nbye\\\\\"}\n"
            "{\"_recno\":2,\"_deleted\":true,\"NAME\":\"ant     \",\"DAY\":\"\",\"SIZE\":null,"
            "\"OK\":null,\"NOTE\":\"\"}\n"
            "{\"_recno\":3,\"_deleted\":false,\"NAME\":\"BEE     \",\"DAY\":\"20000101\","
            "\"SIZE\":-3.0,\"OK\":false,\"NOTE\":\"x\"}\n");
}

TEST_F(TobrixDbTest, DumpNamesAMemoItCannotReadAndGoesOn) {
  // A memo field holds a block number as text. One pointer is a number beyond the file, the other
  // no number; record 2 between them stays readable.
  setFieldBytes("CAT", 1, "NOTE", "999999");
  setFieldBytes("CAT", 3, "NOTE", "12ab!");
  ASSERT_EQ(run("dump CAT"), 0) << err_;
  EXPECT_EQ(err_,
            "tobrix-db: CAT.DBT: record 1, NOTE: memo block 999999 is past the end of the file\n"
            "tobrix-db: CAT.DBT: record 3, NOTE: memo pointer \"12ab!\" is not a block number\n");
  EXPECT_NE(out_.find("\"OK\":true,\"NOTE\":\"\"}\n{\"_recno\":2"), std::string::npos) << out_;
  EXPECT_TRUE(out_.ends_with("\"OK\":false,\"NOTE\":\"\"}\n")) << out_;
}

TEST_F(TobrixDbTest, IndexKeysSeekAndExport) {
  ASSERT_EQ(run("index CAT 'uppe(name)' NAME"), 0) << err_;
  EXPECT_TRUE(std::filesystem::exists(path("NAME.NTX")));
  ASSERT_EQ(run("keys CAT NAME"), 0) << err_;
  EXPECT_EQ(out_, "2\tANT     \n3\tBEE     \n1\tCAF\xC3\xA9    \n");
  // A value shorter than the key matches its start, so B finds BEE. BX matches no key, and --soft
  // then stops at the next greater one, record 1.
  ASSERT_EQ(run("seek CAT NAME B"), 0);
  EXPECT_EQ(out_, "3\n");
  ASSERT_EQ(run("seek CAT NAME CAF\xC3\xA9"), 0);
  EXPECT_EQ(out_, "1\n");
  ASSERT_EQ(run("seek CAT NAME BX"), 0);
  EXPECT_EQ(out_, "EOF\n");
  ASSERT_EQ(run("seek CAT NAME BX --soft"), 0);
  EXPECT_EQ(out_, "1\n");
  ASSERT_EQ(run("index CAT day DAY"), 0) << err_;
  ASSERT_EQ(run("seek CAT DAY 20000101"), 0);
  EXPECT_EQ(out_, "3\n");

  // The filter drops record 2, whose empty size counts as 0, and the index puts BEE before Café,
  // so record 3 comes first.
  ASSERT_EQ(run("export CAT delimited OUT.DEL --index NAME --filter 'size <> 0'"), 0) << err_;
  EXPECT_EQ(readFile(path("OUT.DEL")),
            "\"BEE\",20000101,-3.0,F\r\n\"Caf\x82\",19991231,12.5,T\r\n\x1A");
  ASSERT_EQ(run("export CAT sdf OUT.SDF"), 0) << err_;
  // Without index or filter the records keep file order, the deleted one included. A line has 8 +
  // 8 + 6 + 1 = 23 columns; the memo is left out.
  EXPECT_EQ(readFile(path("OUT.SDF")),
            "Caf\x82    19991231  12.5T\r\n"
            "ant     "
            "        "
            "   0.0"
            "F\r\n"
            "BEE     20000101  -3.0F\r\n\x1A");
}

TEST_F(TobrixDbTest, ErrorsNameTheFileAndExitWithOne) {
  EXPECT_EQ(run("dump NOSUCH"), 1);
  EXPECT_NE(err_.find("NOSUCH.DBF"), std::string::npos) << err_;
  EXPECT_EQ(out_, "");

  writeFile(path("BAD.NTX"), std::string(2048, '\x01'));
  EXPECT_EQ(run("keys CAT BAD"), 1);
  EXPECT_NE(err_.find("index file corrupted"), std::string::npos) << err_;
  EXPECT_NE(err_.find("BAD.NTX"), std::string::npos) << err_;

  // A DBF header takes 32 bytes plus 32 for each field, so with five fields a cut at 100 falls
  // inside the third field's entry.
  writeFile(path("CUT.DBF"), readFile(path("CAT.DBF")).substr(0, 100));
  EXPECT_EQ(run("dump CUT"), 1);
  EXPECT_NE(err_.find("CUT.DBF"), std::string::npos) << err_;

  EXPECT_EQ(run("index CAT 'uppe(name' X"), 1);
  EXPECT_NE(err_.find("expression error"), std::string::npos) << err_;
  EXPECT_EQ(run("frobnicate"), 1);
  EXPECT_NE(err_.find("usage"), std::string::npos);
  EXPECT_EQ(run("export CAT xml OUT"), 1);
}

// The browser holds its tables exclusively for its whole run (as a write
// lock on an open file description); tobrix-db reads them shared.
TEST_F(TobrixDbTest, ATableInUseIsReportedAndNothingIsRead) {
  ASSERT_EQ(run("index CAT 'uppe(name)' NAME"), 0) << err_;
  // A write lock needs a descriptor open for writing. O_CLOEXEC keeps this descriptor, whose open
  // file description owns the lock, from being passed on to the tool that run() starts.
  const int program = ::open(path("CAT.DBF").c_str(), O_RDWR | O_CLOEXEC);
  // The zeroed start and length cover the whole file however long it grows, and open file
  // description locks require l_pid to be 0. F_OFD_SETLK fails at once instead of waiting.
  auto lock = [program](short type) {
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return ::fcntl(program, F_OFD_SETLK, &l) == 0;
  };
  ASSERT_TRUE(lock(F_WRLCK));
  for (const char* command : {"dump CAT", "keys CAT NAME", "seek CAT NAME B",
                              "export CAT sdf OUT.SDF", "index CAT name OTHER"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(run(command), 1);
    EXPECT_EQ(err_, "tobrix-db: CAT.DBF is in use by another program\n");
    EXPECT_EQ(out_, "");
  }
  EXPECT_FALSE(std::filesystem::exists(path("OUT.SDF")));
  EXPECT_FALSE(std::filesystem::exists(path("OTHER.NTX")));
  // Another reader is no obstacle.
  ASSERT_TRUE(lock(F_RDLCK));
  // The second lock() went through the same descriptor, so it turned the write lock into a read
  // lock, which a shared reader can join.
  EXPECT_EQ(run("dump CAT"), 0) << err_;
  ::close(program);
}

TEST_F(TobrixDbTest, NoOutputIsLostOrWrittenOverWhatIsRead) {
  ASSERT_EQ(run("index CAT 'uppe(name)' NAME"), 0) << err_;
  const std::string dbf = readFile(path("CAT.DBF")), dbt = readFile(path("CAT.DBT")),
                    ntx = readFile(path("NAME.NTX"));
  std::filesystem::create_symlink(path("CAT.DBF"), path("LINK.TXT"));
  std::filesystem::create_hard_link(path("CAT.DBT"), path("HARD.TXT"));
  struct Case {
    const char* line;
    const char* redirect;
    const char* says;
  };
  // The redirections onto the tool's own input use ">>" because with ">" the shell would empty the
  // file before the tool started, and no check in the tool could save it.
  const Case cases[] = {
      // A full device: the output is lost, and the status says so.
      {"dump CAT", ">/dev/full", "No space left"},
      {"keys CAT NAME", ">/dev/full", "No space left"},
      {"seek CAT NAME B", ">/dev/full", "No space left"},
      {"export CAT sdf /dev/full", ">out.txt", "disk full"},
      // A device keeps its name (no /dev/full.NTX beside it) and is no
      // place for an index file.
      {"index CAT 'uppe(name)' /dev/full", ">out.txt", "open error /dev/full"},
      // Outputs that are a file the command reads, under any name.
      {"export CAT sdf CAT.DBF", ">out.txt", "reads"},
      {"export CAT delimited cat.dbt", ">out.txt", "reads"},
      {"export CAT sdf LINK.TXT", ">out.txt", "reads"},
      {"export CAT sdf HARD.TXT", ">out.txt", "reads"},
      {"export CAT sdf name.ntx --index NAME", ">out.txt", "reads"},
      {"index CAT 'uppe(name)' CAT.DBF", ">out.txt", "reads"},
      {"index CAT 'uppe(name)' ./Cat.Dbt", ">out.txt", "reads"},
      {"dump CAT", ">>CAT.DBT", "reads"},
      {"keys CAT NAME", ">>NAME.NTX", "reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + c.redirect);
    EXPECT_EQ(run(c.line, c.redirect), 1);
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
    EXPECT_EQ(readFile(path("CAT.DBF")), dbf);
    EXPECT_EQ(readFile(path("CAT.DBT")), dbt);
    EXPECT_EQ(readFile(path("NAME.NTX")), ntx);
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/full.NTX"));
  std::filesystem::remove("/dev/full.NTX");  // left by a tool that appends to any name
}

// An output whose name is a link to a file the command does not read is a
// new file in the link's place; what the link led to stays as it was.
TEST_F(TobrixDbTest, OutputsReplaceALinkInsteadOfWritingThroughIt) {
  const std::string outside = path("elsewhere");
  std::filesystem::create_directory(outside);
  writeFile(outside + "/mine", "someone else's file");
  for (const char* line : {"export CAT sdf OUT.COL", "index CAT 'uppe(name)' OUT.NTX"}) {
    SCOPED_TRACE(line);
    const std::string name = std::string(line).ends_with("NTX") ? "OUT.NTX" : "OUT.COL";
    std::filesystem::create_symlink(outside + "/mine", path(name));
    EXPECT_EQ(run(line), 0) << err_;
    // The three checks belong together: the link is gone, the new file has contents, and the old
    // target kept its bytes.
    EXPECT_FALSE(std::filesystem::is_symlink(path(name)));
    EXPECT_GT(std::filesystem::file_size(path(name)), 0u);
    EXPECT_EQ(readFile(outside + "/mine"), "someone else's file");
  }
}

}  // namespace
}  // namespace tobrix::table::testing
