#include "host/data_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "host/temp_tree.h"

namespace tobrix::host::testing {
namespace {

// Another program's lock: an open file description of its own, which
// conflicts with this program's holds just as another process's would.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path, int flags = O_RDWR)
      : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}
  ~OtherProgram() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Sets (F_WRLCK, F_RDLCK) or clears (F_UNLCK) a lock on the whole file;
  // false when a hold of this program is in the way.
  bool lock(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }

 private:
  int fd_;
};

class FileHoldTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.file("T.DBF", "table"); }
  // Opens the file as the tables are opened and takes a hold on it.
  std::optional<FileHold> hold(const std::string& rel, Sharing sharing, int& error) {
    const std::string at = tree_.path(rel);
    int fd = openDataFile(at, O_RDONLY, error);
    if (fd < 0) return std::nullopt;
    FileHold held;
    bool ok = held.take(fd, at, sharing, error);
    ::close(fd);  // the hold keeps a descriptor of its own
    if (!ok) return std::nullopt;
    return held;
  }
  TempTree tree_;
};

TEST_F(FileHoldTest, AHeldFileIsRefusedToOthersAsASharingViolation) {
  struct Case {
    short other;  // what the other program holds
    Sharing asked;
    bool granted;
  } cases[] = {
      {F_WRLCK, Sharing::Exclusive, false},
      {F_WRLCK, Sharing::Shared, false},
      {F_RDLCK, Sharing::Exclusive, false},
      {F_RDLCK, Sharing::Shared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.other == F_WRLCK ? "write" : "read") + " lock, " +
                 (c.asked == Sharing::Exclusive ? "exclusive" : "shared"));
    OtherProgram other(tree_.path("T.DBF"));
    ASSERT_TRUE(other.lock(c.other));
    int error = 0;
    auto held = hold("T.DBF", c.asked, error);
    EXPECT_EQ(held.has_value(), c.granted);
    if (!c.granted) {
      EXPECT_EQ(error, kSharingViolation);
      // Once the other program lets go, the same open succeeds.
      ASSERT_TRUE(other.lock(F_UNLCK));
      EXPECT_TRUE(hold("T.DBF", c.asked, error).has_value());
    }
  }
}

TEST_F(FileHoldTest, HoldsLockAgainstOthersUntilTheLastOneInTheProgramEnds) {
  ::link(tree_.path("T.DBF").c_str(), tree_.path("LINK.DBF").c_str());
  int error = 0;
  auto first = hold("T.DBF", Sharing::Exclusive, error);
  ASSERT_TRUE(first) << error;
  EXPECT_TRUE(first->exclusive());
  // The same file again, under another name: the program's own hold is no
  // conflict.
  auto second = hold("LINK.DBF", Sharing::Exclusive, error);
  ASSERT_TRUE(second) << error;
  OtherProgram other(tree_.path("T.DBF"));
  EXPECT_FALSE(other.lock(F_RDLCK));
  first->release();
  EXPECT_FALSE(other.lock(F_RDLCK)) << "the second hold still stands";
  FileHold moved = std::move(*second);
  second.reset();
  EXPECT_FALSE(other.lock(F_RDLCK)) << "a moved hold still stands";
  moved.release();
  EXPECT_TRUE(other.lock(F_WRLCK));
}

TEST_F(FileHoldTest, SharedHoldsLetOtherReadersIn) {
  int error = 0;
  auto held = hold("T.DBF", Sharing::Shared, error);
  ASSERT_TRUE(held) << error;
  EXPECT_FALSE(held->exclusive());
  OtherProgram other(tree_.path("T.DBF"));
  EXPECT_TRUE(other.lock(F_RDLCK));
  EXPECT_FALSE(other.lock(F_WRLCK));
}

TEST_F(FileHoldTest, AReadOnlyFileIsHeldWithAReadLock) {
  // No write permission at all counts as read-only for root too, who could
  // open it for writing.
  ::chmod(tree_.path("T.DBF").c_str(), 0444);
  int error = 0;
  auto held = hold("T.DBF", Sharing::Exclusive, error);
  ASSERT_TRUE(held) << error;
  OtherProgram other(tree_.path("T.DBF"), O_RDONLY);
  EXPECT_TRUE(other.lock(F_RDLCK)) << "nobody can write it: readers may share it";
}

}  // namespace
}  // namespace tobrix::host::testing
