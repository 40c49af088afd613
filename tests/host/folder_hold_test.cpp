#include "host/folder_hold.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/data_file.h"
#include "host/temp_tree.h"

namespace tobrix::dos::testing {
namespace {

// Each hold is an open file description of its own, so two holds in this
// process meet each other just as two programs do.
TEST(FolderHoldTest, OneProgramAtATimeAndTheOthersAreToldWhichKindHoldsIt) {
  TempTree tree;
  const std::string folder = tree.path("home");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::optional<host::FolderUser> holder;

  host::FolderHold browser;
  ASSERT_EQ(browser.take(folder, host::FolderUser::Browser, holder), 0);
  EXPECT_TRUE(browser.held());
  for (host::FolderUser user : {host::FolderUser::Browser, host::FolderUser::IndexTool}) {
    host::FolderHold other;
    EXPECT_EQ(other.take(folder, user, holder), host::kSharingViolation);
    EXPECT_FALSE(other.held());
    EXPECT_EQ(holder, host::FolderUser::Browser);
  }

  // Let go, the folder is free; the tool's hold names the tool.
  browser.release();
  host::FolderHold tool;
  ASSERT_EQ(tool.take(folder, host::FolderUser::IndexTool, holder), 0);
  EXPECT_EQ(browser.take(folder, host::FolderUser::Browser, holder), host::kSharingViolation);
  EXPECT_EQ(holder, host::FolderUser::IndexTool);
  EXPECT_EQ(host::folderUserName(*holder), "tobrix-db, building index files there");

  // Another folder is another hold; what is not a folder is no hold at all.
  const std::string second = tree.path("second");
  ASSERT_EQ(::mkdir(second.c_str(), 0755), 0);
  EXPECT_EQ(browser.take(second, host::FolderUser::Browser, holder), 0);
  tree.file("plain", "x");
  host::FolderHold none;
  EXPECT_EQ(none.take(tree.path("plain"), host::FolderUser::Browser, holder), ENOTDIR);
  EXPECT_EQ(none.take(tree.path("missing"), host::FolderUser::Browser, holder), ENOENT);
}

}  // namespace
}  // namespace tobrix::dos::testing
