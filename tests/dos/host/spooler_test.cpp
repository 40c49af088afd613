/*
 * Checks that printed bytes reach a spooler process unchanged and that its failures come back as
 * errno values. Scripts take the spooler's place and store their input and arguments, for direct
 * calls, for PrintJob and for command lines that name PRN.
 */
#include "dos/host/spooler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>

#include "dos/host/command_processor.h"
#include "dos/host/temp_tree.h"

namespace tobrix::dos {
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
  void TearDown() override { ::unsetenv("SPOOLED"); }
  TempTree tree;
};

TEST_F(SpoolerTest, BytesGoToLpOrTheConfiguredCommand) {
  // The length 14 is given because the text holds a NUL: eight bytes for the line, then 0x1A,
  // 0xFF, NUL and end.
  std::string bytes("line 1\r\n\x1a\xff\0end", 14);
  EXPECT_EQ(printBytes(bytes), 0);
  EXPECT_EQ(tree.read("printed"), bytes);
  EXPECT_EQ(tree.read("printed.args"), "\n");

  tree.script("bin/myprint", "cat > \"$SPOOLED\"; echo \"$@\" > \"$SPOOLED.args\"\n");
  ::setenv("TOBRIX_PRINTER", "myprint -d \"office 2\" ;touch${IFS}x", 1);
  // The setting is split into words with quotes honoured but no shell: ;touch${IFS}x arrives as a
  // plain argument and makes no file.
  PrintJob job;
  EXPECT_EQ(job.write("part one, "), 0);
  EXPECT_EQ(job.write("part two"), 0);
  EXPECT_EQ(job.finish(), 0);
  EXPECT_EQ(tree.read("printed"), "part one, part two");
  EXPECT_EQ(tree.read("printed.args"), "-d office 2 ;touch${IFS}x\n");
  EXPECT_FALSE(tree.has("x"));
}

TEST_F(SpoolerTest, MissingOrFailingSpoolerIsAnError) {
  ::setenv("PATH", tree.path("empty").c_str(), 1);
  EXPECT_EQ(printBytes("x"), ENOENT);
  ::setenv("TOBRIX_PRINTER", tree.path("bin/none").c_str(), 1);
  EXPECT_EQ(printBytes("x"), ENOENT);
  tree.script("bin/jammed", "cat >/dev/null; exit 1\n");
  ::setenv("TOBRIX_PRINTER", tree.path("bin/jammed").c_str(), 1);
  // The command starts but exits with 1, which is reported as EIO.
  EXPECT_EQ(printBytes("x"), EIO);
}

TEST_F(SpoolerTest, CommandLinesPrintThroughPrn) {
  tree.file("work/README", "read me\r\n");
  tree.cd("work");
  CommandProcessor().run("copy readme PRN >nul");
  EXPECT_EQ(tree.read("printed"), "read me\r\n");
  CommandProcessor().run("echo to the printer>prn");
  EXPECT_EQ(tree.read("printed"), "to the printer\n");
}

}  // namespace
}  // namespace tobrix::dos
