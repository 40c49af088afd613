/*
 * Calls the DOS drive, directory and argument functions as a program would, with Value arguments,
 * and checks both the returned Value and the state left behind. The current drive and each drive's
 * directory outlive a call, so the checks within a test build on one another and their order
 * matters. SetUp lays out a temporary tree in which D: and A: are folders, while C: is the host's
 * root.
 */
#include "dos/dos_functions.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "host/temp_tree.h"
#include "runtime/lang/functions.h"

namespace tobrix::dos {
namespace {

using host::testing::TempTree;

Value str(const std::string& s) { return Value::character(s); }
Value num(double n) { return Value::numeric(n); }

// The vector holds the arguments until f returns, so the span stays valid for the whole call.
template <typename F>
Value call(F f, std::initializer_list<Value> args = {}) {
  std::vector<Value> v(args);
  return f(std::span<const Value>(v));
}

// A Value of another type gives a marker text, so a wrong type shows up as a failed comparison.
std::string text(const Value& v) { return v.isCharacter() ? v.text() : "<not text>"; }

class DosFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.dir("d/CAT/SUB");
    tree.dir("a/FLOPPY");
    tree.dir("work");
    // B: is given no folder, which makes it the missing drive in the tests below.
    tree.drives("D=d;A=a");
    tree.cd("work");
  }
  // The form CURDIR returns for C: has neither drive nor leading backslash: /tmp/t/work becomes
  // tmp\t\work.
  std::string workDir() const {
    std::string dir = tree.path("work").substr(1);
    for (char& c : dir)
      if (c == '/') c = '\\';
    return dir;
  }
  TempTree tree;
};

TEST_F(DosFunctionsTest, DefaultDriveAndLetters) {
  // Drives count from 0 here: A: is 0, C: is 2 and D: is 3. Thus 256 + 3 = 259 keeps 3 in its low
  // byte and selects D:.
  EXPECT_EQ(call(CURDRIVE).number(), 2);
  EXPECT_EQ(text(call(CURDRV)), "C:");
  call(SETDRIVE, {num(0)});
  EXPECT_EQ(text(call(CURDRV)), "A:");
  call(SETDRIVE, {num(256 + 3)});  // only the low 8 bits count
  EXPECT_EQ(text(call(CURDRV)), "D:");
  call(SETDRIVE, {num(1)});  // B: is no drive
  EXPECT_EQ(text(call(CURDRV)), "D:");
  EXPECT_TRUE(call(SETDRIVE, {num(2)}).isNil());
  EXPECT_EQ(text(call(CURDRV)), "C:");

  // Just the first letter counts, in either case. Going back to C: before each call proves that
  // the call itself made the change.
  for (const char* spec : {"d", "D:", "D:\\CAT\\X.EXE"}) {
    call(SETDRV, {str("C:")});
    Value r = call(SETDRV, {str(spec)});
    EXPECT_TRUE(r.isLogical() && r.flag()) << spec;
    EXPECT_EQ(text(call(CURDRV)), "D:") << spec;
  }
  // SETDRV returns true even when it selects nothing, so the drive has to be checked separately;
  // it is still D: from the loop above.
  for (Value spec : {str(""), str("1"), str("?"), str("b"), num(3)}) {
    Value r = call(SETDRV, {spec});
    EXPECT_TRUE(r.isLogical() && r.flag());
    EXPECT_EQ(text(call(CURDRV)), "D:");
  }
  EXPECT_TRUE(call(SETDRV).flag());
  EXPECT_EQ(currentHostDirectory(), tree.path("d"));  // the default drive's, as the host names it
  call(SETDRV, {str("C")});
  EXPECT_EQ(host::DosFileSystem::instance().currentHostDirectory(2), tree.path("work"));
  EXPECT_EQ(currentHostDirectory(), tree.path("work"));
}

TEST_F(DosFunctionsTest, CurdirWithAndWithoutDrive) {
  EXPECT_EQ(text(call(CURDIR)), workDir());
  // CD changes the directory of the drive it names but does not switch to that drive, so C:, D:
  // and A: each keep a place of their own.
  call(CD, {str("D:\\CAT\\SUB")});
  call(CD, {str("A:FLOPPY")});
  call(SETDRV, {str("D")});
  EXPECT_EQ(text(call(CURDIR)), "CAT\\SUB");
  EXPECT_EQ(text(call(CURDIR, {num(1)})), "CAT\\SUB");  // not a string: the default drive
  EXPECT_EQ(text(call(CURDIR, {str("a")})), "FLOPPY");
  EXPECT_EQ(text(call(CURDIR, {str("A:")})), "FLOPPY");
  EXPECT_EQ(text(call(CURDIR, {str("c:\\any")})), workDir());
  EXPECT_EQ(text(call(CURDIR, {str("@")})), "CAT\\SUB");  // maps to 0, the default drive
  // An empty string is not the same as no argument: it names no drive, and the answer is empty.
  EXPECT_EQ(text(call(CURDIR, {str("")})), "");
  EXPECT_EQ(text(call(CURDIR, {str("B")})), "");
  EXPECT_EQ(text(call(CURDIR, {str("1")})), "");
  call(CD, {str("\\")});
  EXPECT_EQ(text(call(CURDIR)), "");
  call(SETDRV, {str("C")});
}

TEST_F(DosFunctionsTest, CdAndMd) {
  EXPECT_EQ(call(CD, {str("D:\\CAT")}).number(), 0);
  EXPECT_EQ(text(call(CURDRV)), "C:");  // the default drive stays
  EXPECT_EQ(text(call(CURDIR, {str("D")})), "CAT");
  EXPECT_EQ(text(call(CURDIR)), workDir());

  // A failed CD returns -1 and must move neither the default drive's directory nor that of D:.
  for (Value bad : {str("NOWHERE"), str(""), str("D:\\CAT\\NONE"), str("B:\\"), num(1)}) {
    EXPECT_EQ(call(CD, {bad}).number(), -1);
    EXPECT_EQ(text(call(CURDIR)), workDir());
    EXPECT_EQ(text(call(CURDIR, {str("D")})), "CAT");
  }
  EXPECT_EQ(call(CD).number(), -1);

  EXPECT_EQ(call(MD, {str("$.TMP")}).number(), 0);
  EXPECT_EQ(call(MD, {str("$.TMP")}).number(), -1);
  EXPECT_EQ(call(MD, {str("D:SUB")}).number(), -1);  // relative to D:'s directory, CAT
  EXPECT_EQ(call(MD, {str("D:NEW")}).number(), 0);
  EXPECT_TRUE(tree.has("d/CAT/NEW"));
  // MD makes the last folder of a path and no missing parent.
  EXPECT_EQ(call(MD, {str("NO\\SUCH")}).number(), -1);
  EXPECT_EQ(call(CD, {str("$.tmp")}).number(), 0);
  // The folder was entered as $.tmp, but the DOS form shows the name as it is on the disk.
  EXPECT_EQ(host::DosFileSystem::instance().dosForm("."), "C:\\" + workDir() + "\\$.TMP");
}

TEST_F(DosFunctionsTest, ArgumentVector) {
  tree.script("d/CAT/prog", "");
  tree.cd("d/CAT");
  const char* relative[] = {"./prog", "/M", "two words"};
  setArgumentVector(3, relative);
  EXPECT_EQ(text(call(GETARGV)), "D:\\CAT\\prog");
  EXPECT_EQ(text(call(GETARGV, {num(0)})), "D:\\CAT\\prog");
  // A character argument is not read as a number: "1" gives argument 0, the program's path.
  EXPECT_EQ(text(call(GETARGV, {str("1")})), "D:\\CAT\\prog");
  EXPECT_EQ(text(call(GETARGV, {num(1)})), "/M");
  EXPECT_EQ(text(call(GETARGV, {num(2)})), "two words");
  EXPECT_EQ(text(call(GETARGV, {num(3)})), "");
  EXPECT_EQ(text(call(GETARGV, {num(-1)})), "");

  // Started by a bare name: found on PATH. Through a link: the link's path.
  std::string savedPath = std::getenv("PATH");
  ::setenv("PATH", (tree.path("nothing") + ":" + tree.path("d/CAT")).c_str(), 1);
  const char* bare[] = {"prog"};
  // The first PATH folder does not exist, so the search must go on to the second. PATH is restored
  // before GETARGV is called, so the look-up has to happen inside setArgumentVector.
  setArgumentVector(1, bare);
  ::setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(text(call(GETARGV)), "D:\\CAT\\prog");
  ::symlink(tree.path("d/CAT/prog").c_str(), tree.path("work/run").c_str());
  std::string link = tree.path("work/run");
  const char* linked[] = {link.c_str()};
  setArgumentVector(1, linked);
  EXPECT_EQ(text(call(GETARGV)), "C:\\" + workDir() + "\\run");
  // Even an empty vector leaves one entry, so argument 0 can still be asked for.
  setArgumentVector(0, nullptr);
  EXPECT_EQ(text(call(GETARGV)), "C");
  EXPECT_EQ(argumentVector().size(), 1u);
}

TEST_F(DosFunctionsTest, CallableByName) {
  registerDosFunctions();
  for (const char* name : {"CD", "MD", "CURDRIVE", "SETDRIVE", "CURDIR", "_GETARGV", "CURDRV",
                           "SETDRV", "FILE", "FCREATE", "FERROR", "FCLOSE", "ADIR"})
    EXPECT_NE(findFunction(name), nullptr) << name;
  const NativeFunction* curdrv = findFunction("curdrv");
  ASSERT_NE(curdrv, nullptr);
  EXPECT_EQ(text((*curdrv)({})), "C:");
}

}  // namespace
}  // namespace tobrix::dos
