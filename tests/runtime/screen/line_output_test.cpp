/*
 * Checks teletype output, which goes from the cursor onwards on the screen and, when switched on,
 * into an alternate file as well. The two switches work independently, and closing the file adds
 * the end mark 0x1A. The output object is shared by all tests, so the fixture sets both switches
 * at the start and closes the file at the end. Failures to open or write go through the error
 * prompts, which the tests replace with their own answers.
 */
#include "runtime/screen/line_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/lang/error.h"
#include "screen_fixture.h"

namespace tobrix {
namespace {

class LineOutputTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Process id and test name make the directory unique, so test processes running side by side
    // do not touch each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("tobrix_lineout_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    out.setConsole(true);
    out.setAlternate(false);
  }
  // The file is closed first, so that nothing is still being written in the directory when it is
  // removed.
  void TearDown() override {
    out.closeAlternateFile();
    std::filesystem::remove_all(dir_);
  }
  std::string slurp(const std::string& name) {
    // Binary mode keeps the line ends and the end mark exactly as they were written.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string at(const std::string& name) { return (dir_ / name).string(); }

  LineOutput& out = lineOutput();
  std::filesystem::path dir_;
};

// print first moves to the start of row 6. There abc, one separating blank and the number in width
// 10 take 3 + 1 + 10 = 14 columns, so printMore goes on at column 14 and leaves the cursor at 16.
TEST_F(LineOutputTest, QuestionMarkStartsANewLineDoubleContinues) {
  screen().setCursor(5, 10);
  Value one[] = {Value::character("abc"), Value::numeric(42, 10, 0)};
  out.print(one);
  EXPECT_EQ(text(6, 0, 15), "abc         42 ");
  Value two[] = {Value::character("de")};
  out.printMore(two);
  EXPECT_EQ(text(6, 14, 2), "de");
  EXPECT_EQ(ROW(), 6);
  EXPECT_EQ(COL(), 16);
}

// x and y fill columns 78 and 79 of the last row; z wraps, which scrolls all rows up by one and
// takes xy to row 23. The line feed scrolls once more, and xy is then on row 22.
TEST_F(LineOutputTest, TeletypeWrapsAndScrollsAtTheBottom) {
  screen().writeAt(0, 0, "top row");
  screen().writeAt(1, 0, "second");
  screen().setCursor(24, 78);
  out.write("xyz");
  EXPECT_EQ(text(23, 78, 2), "xy");
  EXPECT_EQ(text(24, 0, 2), "z ");
  EXPECT_EQ(text(0, 0, 6), "second");
  out.write("\r\nnext");
  EXPECT_EQ(text(24, 0, 5), "next ");
  EXPECT_EQ(text(22, 78, 2), "xy");
}

TEST_F(LineOutputTest, BellRingsAndPrintsNothing) {
  screen().setCursor(3, 3);
  // The bell takes no column, so b lands directly after a.
  out.write("a\ab");
  EXPECT_EQ(term->bells(), 1);
  EXPECT_EQ(text(3, 3, 3), "ab ");
}

// With the console off the cursor must stay on row 0: the second print then lands on row 1, not
// row 2. The file gets the line break that print writes first, and a name without an extension
// gets .TXT.
TEST_F(LineOutputTest, ConsoleOffWritesOnlyToTheAlternateFile) {
  out.setAlternateFile(at("list"));
  out.setAlternate(true);
  out.setConsole(false);
  Value line[] = {Value::character("one")};
  out.print(line);
  out.setConsole(true);
  out.setAlternate(false);
  Value shown[] = {Value::character("two")};
  out.print(shown);
  out.closeAlternateFile();
  EXPECT_EQ(slurp("list.TXT"), "\r\none\x1A");
  EXPECT_EQ(text(1, 0, 4), "two ");
  EXPECT_EQ(row(0), std::string(80, ' '));
}

// The switch stays on while files change, so each text goes to the file set at that moment. An
// empty name closes the file without opening another.
TEST_F(LineOutputTest, SettingANewFileClosesTheOldWithOneEndMark) {
  out.setAlternate(true);
  out.setAlternateFile(at("first.lst"));
  out.write("1");
  out.setAlternateFile(at("second"));
  out.write("2");
  out.setAlternateFile("");
  EXPECT_FALSE(out.hasAlternateFile());
  out.write("3");  // no file: nothing is written anywhere but the screen
  EXPECT_EQ(slurp("first.lst"), "1\x1A");
  EXPECT_EQ(slurp("second.TXT"), "2\x1A");
}

TEST_F(LineOutputTest, FileThatCannotBeCreatedAsksToRetry) {
  int asked = 0;
  // The first handler answers the open question; false stands for N and ends the program. It
  // refers to the local counter, so the prompts are taken out before that goes out of scope.
  setErrorPrompts(ErrorPrompts{[&](const RuntimeError& e) {
                                 ++asked;
                                 EXPECT_EQ(e.kind(), ErrorKind::OpenError);
                                 return false;
                               },
                               nullptr});
  EXPECT_THROW(out.setAlternateFile(at("missing/dir/x")), ProgramEnd);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(out.hasAlternateFile());
  // A pipe where the listing goes is refused at once, not waited on.
  ASSERT_EQ(::mkfifo(at("LIST.TXT").c_str(), 0644), 0);
  EXPECT_THROW(out.setAlternateFile(at("LIST")), ProgramEnd);
  EXPECT_EQ(asked, 2);
  setErrorPrompts(ErrorPrompts{});
}

// A full disk asks once per file. N gives the file up, the old one kept;
// Y writes again, and with the disk still full gives the file up as N does.
TEST_F(LineOutputTest, FullDiskAsksOncePerFile) {
  // Each write to the Linux device /dev/full fails with ENOSPC, which gives a full disk without
  // filling one.
  std::filesystem::create_symlink("/dev/full", dir_ / "FULL.LST");
  for (const bool goOn : {false, true}) {
    int asked = 0;
    setErrorPrompts(ErrorPrompts{nullptr, [&](const RuntimeError& e) {
                                   ++asked;
                                   EXPECT_EQ(e.kind(), ErrorKind::DiskFull);
                                   return goOn;
                                 }});
    out.setAlternate(true);
    out.setConsole(false);
    out.setAlternateFile(at("FULL.LST"));
    std::string block(1 << 16, 'x');
    try {
      // Eight blocks of 65536 bytes make 512 KB. Buffering may delay the error, so the close
      // stands inside the try as well and either call may throw.
      for (int i = 0; i < 8; ++i) out.write(block);
      out.closeAlternateFile();
      ADD_FAILURE() << "no word of the file given up";
    } catch (const OutputIncomplete& e) {
      EXPECT_EQ(e.kind(), ErrorKind::DiskFull);
      EXPECT_EQ(e.name(), at("FULL.LST"));
    }
    EXPECT_EQ(asked, 1) << goOn;
    EXPECT_FALSE(out.hasAlternateFile());
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "FULL.LST"));  // a device is written straight
  }
  setErrorPrompts(ErrorPrompts{});
}

}  // namespace
}  // namespace tobrix
