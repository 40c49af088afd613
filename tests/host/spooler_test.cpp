#include "host/spooler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/command_processor.h"
#include "host/temp_tree.h"

namespace tobrix::host {
namespace {

using testing::TempTree;

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TOBRIX_PRINTER");
    // A stand-in spooler on PATH that keeps what it is given and its arguments.
    tree.script("bin/lp", "cat > \"$SPOOLED\"; echo \"$@\" > \"$SPOOLED.args\"; echo request id\n");
    ::setenv("SPOOLED", tree.path("printed").c_str(), 1);
    ::setenv("PATH", (tree.path("bin") + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SPOOLED");
    ::unsetenv("TOBRIX_PRINT_RAW");
    setPrintCodePage(CodePage::Cp437);
  }
  TempTree tree;
};

TEST_F(SpoolerTest, BytesGoToLpOrTheConfiguredShellCommandLine) {
  std::string bytes("line 1\n\0end", 11);
  EXPECT_EQ(printBytes(bytes), 0);
  EXPECT_EQ(tree.read("printed"), bytes);
  EXPECT_EQ(tree.read("printed.args"), "\n");

  // A shell command line, as PAGER is: redirections, quotes and variables
  // mean what they mean in the user's shell.
  ::setenv("TOBRIX_PRINTER", "cat > \"$SPOOLED\"", 1);
  PrintJob job;
  EXPECT_EQ(job.write("part one, "), 0);
  EXPECT_EQ(job.write("part two"), 0);
  EXPECT_EQ(job.finish(), 0);
  EXPECT_EQ(tree.read("printed"), "part one, part two");

  tree.script("bin/myprint", "cat > \"$SPOOLED\"; echo \"$@\" > \"$SPOOLED.args\"\n");
  ::setenv("TOBRIX_PRINTER", "myprint -d \"office 2\" 'x  y'", 1);
  EXPECT_EQ(printBytes(bytes), 0);
  EXPECT_EQ(tree.read("printed"), bytes);
  EXPECT_EQ(tree.read("printed.args"), "-d office 2 x  y\n");
  EXPECT_EQ(printerTrouble(), "");
}

// lp and CUPS take UTF-8 text with line feeds: the catalogue's code page is
// turned into UTF-8, CR LF into LF (also split between two writes), and a
// Ctrl-Z ends the text as it ends a DOS text file. TOBRIX_PRINT_RAW=1 hands
// over the bytes as they are.
TEST_F(SpoolerTest, TextGoesOutAsUtf8WithLineFeedsUnlessRaw) {
  struct Case {
    CodePage page;
    std::vector<std::string> pieces;
    std::string printed;
  };
  const Case cases[] = {
      {CodePage::Cp437, {"Caf\x82 \x84 \xB3\r\n", "line 2\r\n\x1a after the end"},
       "Caf\u00e9 \u00e4 \u2502\nline 2\n"},
      {CodePage::Cp866, {"\x8C\xA8\xE0\r", "\n\r\n"}, "\u041C\u0438\u0440\n\n"},
      {CodePage::Cp850, {"a\rb\r", "\r", "c\td\x0c\r"}, "a\rb\r\rc\td\x0c\r"},
      {CodePage::Cp437, {"\x1a", "nothing"}, ""},
  };
  for (const Case& c : cases) {
    setPrintCodePage(c.page);
    std::string all;
    PrintJob job;
    for (const std::string& piece : c.pieces) {
      EXPECT_EQ(job.write(piece), 0);
      all += piece;
    }
    EXPECT_EQ(job.finish(), 0);
    EXPECT_EQ(tree.read("printed"), c.printed) << all;

    ::setenv("TOBRIX_PRINT_RAW", "1", 1);
    PrintJob raw;
    for (const std::string& piece : c.pieces) EXPECT_EQ(raw.write(piece), 0);
    EXPECT_EQ(raw.finish(), 0);
    EXPECT_EQ(tree.read("printed"), all);
    ::unsetenv("TOBRIX_PRINT_RAW");
  }
}

TEST_F(SpoolerTest, MissingOrFailingSpoolerIsAnErrorThatSaysWhatToSet) {
  struct Case {
    const char* configured;  // nullptr: TOBRIX_PRINTER unset
    int error;
    const char* said;
  };
  tree.script("bin/jammed", "cat >/dev/null; echo 'lp: Error - printer jammed' >&2; exit 3\n");
  std::filesystem::remove(tree.path("bin/lp"));
  for (const Case& c : {
           Case{nullptr, ENOENT, "the print command lp was not found"},
           Case{"   ", ENOENT, "the print command lp was not found"},
           Case{"nosuchprinter -d office", ENOENT,
                "the print command in TOBRIX_PRINTER (nosuchprinter -d office) was not found"},
           Case{"jammed", EIO,
                "the print command in TOBRIX_PRINTER (jammed) failed (exit status 3)"},
       }) {
    if (c.configured)
      ::setenv("TOBRIX_PRINTER", c.configured, 1);
    else
      ::unsetenv("TOBRIX_PRINTER");
    EXPECT_EQ(printBytes("x"), c.error) << c.said;
    const std::string& trouble = printerTrouble();
    EXPECT_NE(trouble.find(c.said), std::string::npos) << trouble;
    EXPECT_NE(trouble.find("Set TOBRIX_PRINTER"), std::string::npos) << trouble;
    EXPECT_TRUE(trouble.starts_with("tobrix: Nothing was printed: ")) << trouble;
    // What the command said is the reason it gives.
    EXPECT_EQ(trouble.find("lp: Error - printer jammed") != std::string::npos,
              c.error == EIO) << trouble;
  }
  // A job that goes through leaves nothing to say.
  ::setenv("TOBRIX_PRINTER", "cat > /dev/null", 1);
  EXPECT_EQ(printBytes("x"), 0);
  EXPECT_EQ(printerTrouble(), "");
}

TEST_F(SpoolerTest, CommandLinesPrintThroughPrn) {
  tree.file("work/README", "read me\r\n");
  tree.cd("work");
  CommandProcessor().run("copy readme PRN >nul");
  EXPECT_EQ(tree.read("printed"), "read me\n");
  CommandProcessor().run("echo to the printer>prn");
  EXPECT_EQ(tree.read("printed"), "to the printer\n");
}

}  // namespace
}  // namespace tobrix::host
