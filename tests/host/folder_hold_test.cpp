#include "host/folder_hold.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/data_file.h"
#include "host/temp_tree.h"

namespace tobrix::host::testing {
namespace {

// Each hold is an open file description of its own, so two holds in this
// process meet each other just as two programs do.
TEST(FolderHoldTest, OneProgramAtATimeAndTheOthersAreToldWhichKindHoldsIt) {
  TempTree tree;
  const std::string folder = tree.path("home");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::optional<FolderUser> holder;

  FolderHold browser;
  ASSERT_EQ(browser.take(folder, FolderUser::Browser, holder), 0);
  EXPECT_TRUE(browser.held());
  for (FolderUser user : {FolderUser::Browser, FolderUser::IndexTool}) {
    FolderHold other;
    EXPECT_EQ(other.take(folder, user, holder), kSharingViolation);
    EXPECT_FALSE(other.held());
    EXPECT_EQ(holder, FolderUser::Browser);
  }

  // Let go, the folder is free; the tool's hold names the tool.
  browser.release();
  FolderHold tool;
  ASSERT_EQ(tool.take(folder, FolderUser::IndexTool, holder), 0);
  EXPECT_EQ(browser.take(folder, FolderUser::Browser, holder), kSharingViolation);
  EXPECT_EQ(holder, FolderUser::IndexTool);
  EXPECT_EQ(folderUserName(*holder), "tobrix-db, building index files there");

  // Another folder is another hold; what is not a folder is no hold at all.
  const std::string second = tree.path("second");
  ASSERT_EQ(::mkdir(second.c_str(), 0755), 0);
  EXPECT_EQ(browser.take(second, FolderUser::Browser, holder), 0);
  tree.file("plain", "x");
  FolderHold none;
  EXPECT_EQ(none.take(tree.path("plain"), FolderUser::Browser, holder), ENOTDIR);
  EXPECT_EQ(none.take(tree.path("missing"), FolderUser::Browser, holder), ENOENT);
}

}  // namespace
}  // namespace tobrix::host::testing
