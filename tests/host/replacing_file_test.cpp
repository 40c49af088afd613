/*
 * Runs ReplacingFile against a real scratch folder to pin down when an output may take the place
 * of what already has its name. The fixture keeps a memo file open and registered as a data file,
 * next to an outside folder whose contents have to stay as they are. The tests open an output,
 * write to it, then commit it or let it go out of scope, and compare the disk with what was there
 * before.
 */
#include "host/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host/temp_tree.h"

namespace tobrix::dos {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const std::string& path, const std::string& text) {
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // next call looks at it.
  std::ofstream(path, std::ios::binary) << text;
}

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tree.path("cat"));
    fs::create_directory(tree.path("outside"));
    put(at("TOBRIX.DBT"), "memo blocks");
    put(tree.path("outside/mine.txt"), "not yours");
    held_ = ::open(at("TOBRIX.DBT").c_str(), O_RDWR);
    // The EBUSY cases rest on this registration: a link or hard link to the memo is refused
    // because the file is noted as open.
    noteOpenDataFile(held_);
  }
  void TearDown() override {
    // Forgotten before it is closed, since the system may hand the same descriptor number to
    // another file afterwards.
    forgetOpenDataFile(held_);
    ::close(held_);
  }
  std::string at(const std::string& name) const { return tree.path("cat/" + name); }
  // Nothing but the named entries is left in the catalogue folder.
  std::size_t entries() const {
    // Links count as entries themselves, so a refused link plus the memo still makes two.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(tree.path("cat")), {}));
  }

  testing::TempTree tree;
  int held_ = -1;
};

// Whatever stands in the output's place, nothing it leads to is written.
TEST_F(ReplacingFileTest, ALinkInPlaceIsReplacedOrRefusedNeverWrittenThrough) {
  struct Case {
    const char* what;
    std::function<void(const std::string& out)> plant;
    int error;  // of open(); 0 when the file goes in place
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}, 0},
      {"an old file", [](const std::string& out) { put(out, "old listing"); }, 0},
      {"link to the open memo",
       [this](const std::string& out) { fs::create_symlink(at("TOBRIX.DBT"), out); }, EBUSY},
      {"hard link to the open memo",
       [this](const std::string& out) { fs::create_hard_link(at("TOBRIX.DBT"), out); }, EBUSY},
      {"link to a file outside",
       [this](const std::string& out) {
         fs::create_symlink(tree.path("outside/mine.txt"), out);
       },
       0},
      {"dangling link",
       [this](const std::string& out) {
         // The target does not exist, so writing through the link would create new.txt; the check
         // after each case looks for that.
         fs::create_symlink(tree.path("outside/new.txt"), out);
       },
       0},
      {"link to a folder",
       [this](const std::string& out) { fs::create_directory_symlink(tree.path("outside"), out); },
       EISDIR},
  };
  for (const Case& c : cases) {
    const std::string out = at("LIST.TXT");
    // Removes a link itself and not its target, and does nothing when the name is free, as in the
    // first round.
    fs::remove(out);
    c.plant(out);
    ReplacingFile file;
    ASSERT_EQ(file.open(out, true), c.error) << c.what;
    if (c.error == 0) {
      EXPECT_FALSE(file.direct()) << c.what;
      EXPECT_EQ(file.write("new "), 0);
      // "new " fills offsets 0 to 3, so offset 4 continues it and the result reads "new listing".
      EXPECT_EQ(file.writeAt(4, "listing"), 0);
      ASSERT_EQ(file.commit(), 0) << c.what;
      EXPECT_FALSE(fs::is_symlink(out)) << c.what;
      EXPECT_EQ(slurp(out), "new listing") << c.what;
    }
    EXPECT_EQ(slurp(at("TOBRIX.DBT")), "memo blocks") << c.what;
    EXPECT_EQ(slurp(tree.path("outside/mine.txt")), "not yours") << c.what;
    EXPECT_FALSE(fs::exists(tree.path("outside/new.txt"))) << c.what;
    EXPECT_EQ(entries(), 2u) << c.what;  // no temporary left beside it
  }
}

TEST_F(ReplacingFileTest, GivenUpTheOldFileStaysWithItsMode) {
  const std::string out = at("LIST.TXT");
  put(out, "old listing");
  ::chmod(out.c_str(), 0640);
  {
    ReplacingFile file;
    ASSERT_EQ(file.open(out, false), 0);
    EXPECT_EQ(file.write("half"), 0);
    EXPECT_EQ(slurp(out), "old listing");  // no reader meets the new one early
  }  // dropped uncommitted
  EXPECT_EQ(slurp(out), "old listing");
  EXPECT_EQ(entries(), 2u);
  // Committed with nothing written, the new file still has to take over mode 0640 from the one it
  // replaces.
  ReplacingFile file;
  ASSERT_EQ(file.open(out, false), 0);
  ASSERT_EQ(file.commit(), 0);
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ReplacingFileTest, ACharacterDeviceIsWrittenStraightWhereAllowed) {
  const std::string out = at("PRINTER");
  fs::create_symlink("/dev/null", out);
  ReplacingFile device;
  ASSERT_EQ(device.open(out, true), 0);
  EXPECT_TRUE(device.direct());
  EXPECT_EQ(device.write("to the printer"), 0);
  EXPECT_EQ(device.commit(), 0);
  EXPECT_TRUE(fs::is_symlink(out));
  ReplacingFile data;
  // The same link is refused when the second argument is false, so that flag is what lets a device
  // through.
  EXPECT_EQ(data.open(out, false), EINVAL);
  if (::access("/dev/full", W_OK) == 0) {
    ReplacingFile full;
    ASSERT_EQ(full.open("/dev/full", true), 0);
    // A direct write reports the full device at once, without waiting for commit().
    EXPECT_EQ(full.write("x"), ENOSPC);
  }
}

}  // namespace
}  // namespace tobrix::dos
