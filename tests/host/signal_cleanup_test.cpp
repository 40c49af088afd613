#include "host/signal_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/temp_tree.h"

namespace tobrix::host {
namespace {

namespace fs = std::filesystem;

// What a killed program leaves in the work folder: files by the hundred (more
// than one read of the directory returns), folders in folders, a folder
// without permissions, and links that must go themselves, never what they
// point at.
TEST(SignalCleanup, EmptiesTheFolderItWasGivenAndNothingElse) {
  testing::TempTree tree;
  tree.file("outside/keep.txt", "keep");
  tree.dir("work/$.TMP");
  for (int i = 0; i < 300; ++i) tree.file("work/$.TMP/file" + std::to_string(i) + ".txt", "x");
  tree.file("work/$.TMP/SUB/DEEPER/doc.txt", "x");
  tree.file("work/$.TMP/LOCKED/inside.txt", "x");
  fs::create_directory_symlink(tree.path("outside"), tree.path("work/$.TMP/folder-link"));
  fs::create_symlink(tree.path("outside/keep.txt"), tree.path("work/$.TMP/file-link"));
  fs::permissions(tree.path("work/$.TMP/LOCKED"), fs::perms::none);
  tree.file("work/beside.txt", "beside");

  const int dir = ::open(tree.path("work/$.TMP").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  emptyFolderOnEndingSignal(dir);
  cleanUpForEndingSignal();
  EXPECT_TRUE(fs::is_empty(tree.path("work/$.TMP")));
  EXPECT_EQ(tree.read("outside/keep.txt"), "keep");
  EXPECT_EQ(tree.read("work/beside.txt"), "beside");

  // Forgotten, or once done, the folder is left alone.
  tree.file("work/$.TMP/later.txt", "x");
  cleanUpForEndingSignal();
  emptyFolderOnEndingSignal(dir);
  forgetFolderToEmpty(dir);
  cleanUpForEndingSignal();
  EXPECT_TRUE(tree.has("work/$.TMP/later.txt"));
  ::close(dir);
}

}  // namespace
}  // namespace tobrix::host
