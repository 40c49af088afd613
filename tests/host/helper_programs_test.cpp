#include "host/helper_programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/command_processor.h"
#include "host/file_copy.h"
#include "host/temp_tree.h"

namespace tobrix::host {
namespace {

using testing::TempTree;

// An installation under prefix/ (bin/tobrix beside the system's bin/unzip,
// the adapter in the helper folder) and catalogue folders with and without
// an unzip of their own.
class HelperProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("prefix/bin/tobrix");
    tree.script("prefix/bin/unzip", "echo system\n");
    tree.script(adapterAt("prefix"), "echo adapter\n");
    tree.script("own/unzip", "echo own\n");
    tree.dir("bare");
    tree.file("stray/unzip", "not a program");
    std::filesystem::create_symlink(tree.path("prefix/bin/tobrix"), tree.path("linked"));
  }

  static std::string adapterAt(const std::string& prefix) {
    return std::filesystem::path(prefix + "/bin/" + std::string(helperFolder()) + "/unzip")
        .lexically_normal()
        .string();
  }
  std::string dos(const std::string& rel) const { return "C:" + tree.path(rel); }
  std::optional<std::string> found(const std::string& rel) const {
    return DosFileSystem::instance().findExisting(dos(rel));
  }

  TempTree tree;
};

TEST_F(HelperProgramsTest, AFolderWithoutItsOwnUnzipRunsTheInstalledAdapter) {
  const std::string tobrix = tree.path("prefix/bin/tobrix");
  const std::string adapter = tree.path(adapterAt("prefix"));
  struct Case {
    std::string word;  // relative to the tree, as the command line names it
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"own/unzip", tree.path("own/unzip")},  // the catalogue's own link
      {"bare/unzip", adapter},
      {"bare/UNZIP", adapter},
      {"stray/unzip", adapter},        // not a program
      {"prefix/bin/unzip", adapter},   // the folder we run from: not the system's
      {"own/other", std::nullopt},     // only the helper's name is looked up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(programForWord(dos(c.word), found(c.word), tobrix), c.expected);
  }
  // Started through a link, the executable's real folder counts.
  EXPECT_EQ(programForWord(dos("bare/unzip"), std::nullopt, tree.path("linked")), adapter);
}

TEST_F(HelperProgramsTest, TheAdapterIsFoundRelativeToWhereTheExecutableIs) {
  EXPECT_EQ(installedHelper("unzip", tree.path("prefix/bin/tobrix")),
            tree.path(adapterAt("prefix")));
  // A moved installation finds its own adapter.
  std::filesystem::rename(tree.path("prefix"), tree.path("moved"));
  EXPECT_EQ(installedHelper("unzip", tree.path("moved/bin/tobrix")),
            tree.path(adapterAt("moved")));
  // Without one, nothing; the folder's own program still runs.
  tree.file("plain/bin/tobrix");
  tree.script("plain/bin/unzip", "echo system\n");
  EXPECT_EQ(installedHelper("unzip", tree.path("plain/bin/tobrix")), std::nullopt);
  EXPECT_EQ(programForWord(dos("bare/unzip"), std::nullopt, tree.path("plain/bin/tobrix")),
            std::nullopt);
  EXPECT_EQ(programForWord(dos("plain/bin/unzip"), found("plain/bin/unzip"),
                           tree.path("plain/bin/tobrix")),
            tree.path("plain/bin/unzip"));
  // The build folder keeps the adapter beside the programs.
  EXPECT_EQ(installedHelper("unzip", TOBRIX_BINARY_DIR "/tobrix"), TOBRIX_BINARY_DIR "/unzip");
}

// The command processor runs the adapter of the build folder this test runs
// from when the folder named holds no unzip.
TEST_F(HelperProgramsTest, TheCommandProcessorReachesTheAdapter) {
  ::unsetenv("COMSPEC");
  int out = anonymousTempFile();
  CommandProcessor().run(quoteArgument(dos("bare") + "\\unzip"), {0, out, out});
  CommandProcessor().run(quoteArgument(dos("own") + "\\unzip"), {0, out, out});
  std::string text(4096, '\0');
  ::lseek(out, 0, SEEK_SET);
  text.resize(
      static_cast<std::size_t>(std::max<ssize_t>(::read(out, text.data(), text.size()), 0)));
  ::close(out);
  EXPECT_EQ(text, "usage: unzip ARCHIVE[.ZIP] [-o|-n] [-q] [-d DIR] [MEMBERS] [-x NAMES]\nown\n");
}

}  // namespace
}  // namespace tobrix::host
