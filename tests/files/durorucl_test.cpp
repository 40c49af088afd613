#include "files/swap/durorucl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "dos/commands.h"
#include "host/temp_tree.h"
#include "runtime/terminals/headless_terminal.h"

namespace tobrix {
namespace {

using host::testing::TempTree;

Value run(std::initializer_list<Value> args) {
  std::vector<Value> v(args);
  return DURORUCL(v);
}
Value str(const std::string& s) { return Value::character(s); }

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

class DuroruclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("COMSPEC");
    ::setenv("PATH", (tree.path("bin") + ":/usr/bin:/bin").c_str(), 1);
    tree.dir("prog/$.TMP");
    tree.cd("prog");
  }
  TempTree tree;
};

TEST(CommandTailTest, TrimmedCleanedAndWhole) {
  EXPECT_EQ(commandTail(" \t copy a b \t "), "copy a b");
  EXPECT_EQ(commandTail("echo a\nb\n"), "echo ab");
  EXPECT_EQ(commandTail("echo a\rdel *.*"), "echo a");
  EXPECT_EQ(commandTail("\ncopy a b"), "");  // a leading line break: interactive
  EXPECT_EQ(commandTail("   "), "");
  std::string longLine = "echo " + std::string(300, 'x');
  EXPECT_EQ(commandTail(longLine), longLine);  // no DOS limit of 123
  EXPECT_EQ(commandTail("echo " + std::string(118, '\n') + std::string(130, 'y')),
            "echo " + std::string(130, 'y'));
}

TEST_F(DuroruclTest, ArgumentsByType) {
  // Place list, kilobytes, line; place list and line; kilobytes and line.
  EXPECT_EQ(run({str(""), Value::numeric(256), str("echo one >one.txt")}).number(), 0);
  EXPECT_EQ(run({str(""), str("echo two >two.txt"), str("echo ignored >three.txt")}).number(), 0);
  EXPECT_EQ(run({Value::numeric(64), Value::numeric(0), str("  echo four >four.txt  ")}).number(),
            0);
  EXPECT_EQ(tree.read("prog/one.txt"), "one \n");
  EXPECT_EQ(tree.read("prog/two.txt"), "two \n");
  EXPECT_FALSE(tree.has("prog/three.txt"));
  EXPECT_EQ(tree.read("prog/four.txt"), "four \n");
  // A copy that fails is still a command processor that ran.
  EXPECT_EQ(run({str(""), Value::numeric(256), str("copy NONE.ZIP X.ZIP >nul")}).number(), 0);
  // A change of directory made by the command stays.
  EXPECT_EQ(run({str(""), str("cd $.TMP")}).number(), 0);
  EXPECT_EQ(host::DosFileSystem::instance().currentHostDirectory(host::kDriveC),
            tree.path("prog/$.TMP"));
}

TEST_F(DuroruclTest, ComspecAndShell) {
  tree.script("bin/shell", "echo \"$# $*\" > \"$MARK\"\n");
  ::setenv("MARK", tree.path("mark").c_str(), 1);
  ::setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  EXPECT_EQ(run({str(""), Value::numeric(256), str("echo x >x.txt")}).number(), 6);
  EXPECT_FALSE(tree.has("prog/x.txt"));
  ::setenv("COMSPEC", tree.path("bin/SHELL").c_str(), 1);  // any case, like any DOS name
  EXPECT_EQ(run({str(""), str("del $.tmp\\*.* \n")}).number(), 0);
  EXPECT_EQ(tree.read("mark"), "2 /c del $.tmp\\*.* \n");  // blanks go before line feeds
  ::unsetenv("COMSPEC");

  // An empty line: the user's shell, interactively, until the user leaves it.
  std::string savedShell = std::getenv("SHELL") ? std::getenv("SHELL") : "";
  ::setenv("SHELL", tree.path("bin/shell").c_str(), 1);
  EXPECT_EQ(run({str(""), Value::numeric(256), str("")}).number(), 0);
  EXPECT_EQ(tree.read("mark"), "0 \n");
  EXPECT_EQ(run({str("")}).number(), 0);  // no line at all
  ::setenv("SHELL", savedShell.c_str(), 1);
  ::unsetenv("MARK");
}

// Counts the times the terminal is handed to a command.
class LendingTerminal : public HeadlessTerminal {
 public:
  void release() override { ++lent; }
  int lent = 0;
};

TEST_F(DuroruclTest, TheWordsOfACommandAreGatheredForTheScreenNotWritten) {
  auto fresh = std::make_unique<LendingTerminal>();
  LendingTerminal& term = *fresh;
  setTerminal(std::move(fresh));
  tree.file("prog/A.ZIP", "archive");
  const Value copy[] = {str(""), Value::numeric(256), str("copy A.ZIP B.ZIP")};
  std::string words = "stale";
  EXPECT_EQ(DURORUCL(copy, words).number(), 0);
  EXPECT_EQ(words, "        1 file(s) copied\n");
  EXPECT_EQ(tree.read("prog/B.ZIP"), "archive");
  EXPECT_EQ(term.lent, 0);  // our own processor: the screen stays where it is

  // A COMSPEC program: both its streams gathered, nothing to read, and the
  // terminal its own while it runs.
  tree.script("bin/shell", "echo \"out $*\"; echo err >&2; read x && echo \"read $x\"\n");
  ::setenv("COMSPEC", tree.path("bin/shell").c_str(), 1);
  EXPECT_EQ(DURORUCL(copy, words).number(), 0);
  EXPECT_EQ(words, "out /c copy A.ZIP B.ZIP\nerr\n");
  EXPECT_EQ(term.lent, 1);
  ::setenv("COMSPEC", "C:\\NO\\COMMAND.COM", 1);
  EXPECT_EQ(DURORUCL(copy, words).number(), 6);
  EXPECT_EQ(words, "");
  ::unsetenv("COMSPEC");
  setTerminal(nullptr);
}

// The document reader's round trip: unpack an archive with folders through
// the unzip beside the program, list, then empty the work directory.
TEST_F(DuroruclTest, UnzipsArchiveWithFoldersIntoCurrentDirectory) {
  std::string unzip = std::string(TOBRIX_BINARY_DIR) + "/unzip";
  ASSERT_TRUE(std::filesystem::exists(unzip)) << "build the tobrix-unzip target";
  tree.file("pack/README.TXT", "read me");
  tree.file("pack/DOCS/MANUAL.DOC", "manual");
  tree.file("pack/DOCS/DEEP/ORDER.FRM", "order");
  tree.dir("zips/my disc");
  std::string zip = tree.path("zips/my disc/PROD.ZIP");
  ASSERT_EQ(
      std::system(("cd " + tree.path("pack") + " && /usr/bin/zip -qr '" + zip + "' .").c_str()), 0);

  // EXEDIR as the start-up records it: the program's directory without drive.
  std::string exedir = host::DosFileSystem::instance().dosForm(TOBRIX_BINARY_DIR).substr(2);
  std::string location = "C:" + tree.path("zips/my disc");  // typed, with a blank
  host::DosFileSystem::instance().changeDirectory("$.TMP");
  std::string line = dos::quoteCommandArgument(exedir + "\\unzip") + " " +
                     dos::quoteCommandArgument(location + "\\PROD.ZIP") + " -o >nul";
  EXPECT_EQ(run({str(""), Value::numeric(256), str(line)}).number(), 0);
  EXPECT_EQ(namesIn(tree.path("prog/$.TMP")),
            (std::set<std::string>{"MANUAL.DOC", "ORDER.FRM", "README.TXT"}));
  EXPECT_EQ(tree.read("prog/$.TMP/ORDER.FRM"), "order");

  host::DosFileSystem::instance().changeDirectory("..");
  EXPECT_EQ(run({str(""), str("echo y|del $.tmp\\*.* >nul")}).number(), 0);
  EXPECT_TRUE(namesIn(tree.path("prog/$.TMP")).empty());
  EXPECT_EQ(namesIn(tree.path("prog")), std::set<std::string>{"$.TMP"});
}

}  // namespace
}  // namespace tobrix
