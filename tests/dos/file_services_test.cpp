#include "dos/file_services.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/spooler.h"
#include "host/temp_tree.h"
#include "runtime/lang/error.h"

namespace tobrix::dos {
namespace {

using host::testing::TempTree;

// Answers the runtime's retry prompts from a script and records what was asked.
class ScriptedPrompts {
 public:
  // Both kinds of prompt share one handler, so asked holds them in the order they came. The
  // handler keeps a pointer to this object, so the destructor must take it out again.
  explicit ScriptedPrompts(std::function<bool(const RuntimeError&)> answer) {
    ErrorPrompts p;
    p.retry = [this, answer](const RuntimeError& e) {
      asked.push_back(e.description());
      return answer(e);
    };
    p.diskFullGoOn = p.retry;
    setErrorPrompts(p);
  }
  ~ScriptedPrompts() { setErrorPrompts({}); }
  std::vector<std::string> asked;
};

class FileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("work/README", "read me\r\n\x1a");
    tree.file("work/Data.Txt", "data");
    tree.file("work/.hidden", "h");
    tree.dir("work/$.TMP");
    // The script's ">" starts the file afresh, so "printed" holds the last job alone. The script
    // needs cat, which is why the system folders stay on PATH behind bin.
    tree.script("bin/lp", "cat > \"$SPOOLED\"\n");
    ::setenv("SPOOLED", tree.path("printed").c_str(), 1);
    ::setenv("PATH", (tree.path("bin") + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("TOBRIX_PRINTER");
    tree.cd("work");
  }
  void TearDown() override { ::unsetenv("SPOOLED"); }
  TempTree tree;
};

TEST_F(FileServicesTest, ExistsAndDelete) {
  EXPECT_TRUE(fileExists("readme"));
  EXPECT_TRUE(fileExists("DATA.TXT"));
  EXPECT_TRUE(fileExists("*.TXT"));
  EXPECT_FALSE(fileExists("*.ZIP"));
  EXPECT_FALSE(fileExists("$.TMP"));  // a directory is no file
  EXPECT_FALSE(fileExists("NONE"));
  // Deleting returns 0 for a missing file as well as for a deleted one, so the tree itself is
  // checked afterwards.
  EXPECT_EQ(deleteFile("NONE"), 0);
  EXPECT_EQ(deleteFile("data.txt"), 0);
  EXPECT_FALSE(tree.has("work/Data.Txt"));
}

TEST_F(FileServicesTest, CopiesAndPrints) {
  ScriptedPrompts prompts([](const RuntimeError&) { return false; });
  copyFile("README", "$.TMP\\COPY");
  EXPECT_EQ(tree.read("work/$.TMP/COPY"), "read me\r\n\x1a");
  // 24593 bytes: a copy in blocks of 8192 needs three full ones and a rest of 17.
  std::string big(3 * 8192 + 17, 'x');
  tree.file("work/BIG", big);
  copyFile("big", "C:" + tree.path("work/$.TMP/big2"));
  EXPECT_EQ(tree.read("work/$.TMP/big2"), big);
  // Both names lead to one file; opening the target for writing first would empty the source.
  copyFile("README", "readme");  // onto itself: untouched
  EXPECT_EQ(tree.read("work/README"), "read me\r\n\x1a");

  copyFile("README", "PRN");
  // The printer gets plain lines: the carriage return and the closing \x1a are dropped.
  EXPECT_EQ(tree.read("printed"), "read me\n");
  tree.file("work/README", "read me again\r\n\x1a");
  EXPECT_TRUE(printFile("README").empty());
  EXPECT_EQ(tree.read("printed"), "read me again\n");
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(FileServicesTest, OpenAndPrinterErrorsOfferRetry) {
  int calls = 0;
  // The file is made before the handler returns true, so the retry finds it. From the second
  // prompt on the answer is false, which ends the copy with ProgramEnd.
  ScriptedPrompts prompts([&](const RuntimeError& e) {
    // The first prompt: put the file there and retry; the second: give up.
    if (++calls == 1 && e.kind() == ErrorKind::OpenError) tree.file("work/LATE.TXT", "late");
    return calls == 1;
  });
  copyFile("LATE.TXT", "COPY.TXT");
  EXPECT_EQ(tree.read("work/COPY.TXT"), "late");
  EXPECT_EQ(prompts.asked, std::vector<std::string>{"open error LATE.TXT (2)"});

  EXPECT_THROW(copyFile("GONE.TXT", "X.TXT"), ProgramEnd);
  EXPECT_THROW(copyFile("README", "NODIR\\X.TXT"), ProgramEnd);
  // One prompt came from the copy that was retried and one from each of the two that gave up.
  ASSERT_EQ(prompts.asked.size(), 3u);
  EXPECT_EQ(prompts.asked[1], "open error GONE.TXT (2)");
  EXPECT_EQ(prompts.asked[2], "open error NODIR\\X.TXT (2)");

  // No spooler anywhere: the printer error, and N ends the program.
  ::setenv("PATH", tree.path("nothing").c_str(), 1);
  try {
    copyFile("README", "prn");
    FAIL() << "no printer error";
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(prompts.asked.back(), "printer not ready");
  // Printing a file says why instead, and asks nothing.
  const std::size_t asked = prompts.asked.size();
  // printFile returns its reasons as lines of text instead of prompting or throwing, so the caller
  // can show them and go on.
  const std::vector<std::string> trouble = printFile("README");
  ASSERT_FALSE(trouble.empty());
  EXPECT_EQ(trouble[0], "Nothing was printed: the print command lp was not found.");
  EXPECT_EQ(prompts.asked.size(), asked);
  EXPECT_EQ(host::printerTrouble(), "");  // said on the screen, not again at the end
}

TEST_F(FileServicesTest, FullDiskAsksToGoOn) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScriptedPrompts prompts([](const RuntimeError&) { return true; });
  // /dev/full can be opened, but a write to it fails for lack of space. Answering yes lets
  // copyFile return normally after a single prompt.
  copyFile("README", "/dev/full");
  EXPECT_EQ(prompts.asked, std::vector<std::string>{"disk full"});
}

TEST_F(FileServicesTest, CreateErrorClose) {
  tree.file("work/deleteme.!!!", "old contents");
  // The path goes into $.TMP and back out by "..", so it names the file in work, in another case
  // than on the disk.
  int h = createFile("$.TMP\\..\\DELETEME.!!!");
  ASSERT_GE(h, 0);
  EXPECT_EQ(lastFileError(), 0);
  EXPECT_TRUE(closeFile(h));
  EXPECT_EQ(tree.read("work/deleteme.!!!"), "");  // the case variant was truncated
  EXPECT_FALSE(tree.has("work/DELETEME.!!!"));
  EXPECT_FALSE(closeFile(h));
  EXPECT_NE(lastFileError(), 0);

  EXPECT_EQ(createFile("NOWHERE\\deleteme.!!!"), -1);
  EXPECT_EQ(lastFileError(), ENOENT);
  // Root may write in spite of the permission bits, so the refusal can be tested for other users
  // alone.
  if (::geteuid() != 0) {
    ::chmod(tree.path("work/$.TMP").c_str(), 0555);
    EXPECT_EQ(createFile("$.TMP\\deleteme.!!!"), -1);
    EXPECT_EQ(lastFileError(), EACCES);
    ::chmod(tree.path("work/$.TMP").c_str(), 0755);
  }
  Value handle = FCREATE(std::vector<Value>{Value::character("x.tmp")});
  EXPECT_GE(handle.number(), 0);
  EXPECT_TRUE(FCLOSE(std::vector<Value>{handle}).flag());
  // The failed creations above left an error code; a successful call sets it back to 0.
  EXPECT_EQ(FERROR({}).number(), 0);
}

TEST_F(FileServicesTest, AdirFillsArrays) {
  tree.file("work/$.TMP/b.txt", "12345");
  tree.file("work/$.TMP/A.DOC", "1");
  tree.file("work/$.TMP/c.txt", "");
  tree.dir("work/$.TMP/sub");
  // The names array has room for two of the three files: the count is still 3, and the surplus
  // name is left out.
  Value names = Value::array(2), sizes = Value::array(3), dates = Value::array(3);
  // The argument vector holds copies of these Values, yet the results are read through the
  // originals, because an array Value shares its elements with its copies.
  Value count = ADIR(std::vector<Value>{Value::character("$.TMP\\*.*"), names, sizes, dates});
  EXPECT_EQ(count.number(), 3);
  EXPECT_EQ(names.elements()[0].text(), "A.DOC");
  EXPECT_EQ(names.elements()[1].text(), "b.txt");
  EXPECT_EQ(sizes.elements()[1].number(), 5);
  EXPECT_EQ(sizes.elements()[2].number(), 0);
  EXPECT_EQ(dates.elements()[0].julian(), today());
  // With a pattern alone, adir just counts: b.txt and c.txt match in spite of their case.
  EXPECT_EQ(adir("$.TMP\\*.TXT"), 2);
  EXPECT_EQ(adir("*.*"), 2);  // README and Data.Txt; not the hidden file, not the directory
  EXPECT_EQ(adir("NOWHERE\\*.*"), 0);
}

}  // namespace
}  // namespace tobrix::dos
