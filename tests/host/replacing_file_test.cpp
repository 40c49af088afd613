/*
 * Checks a writer that leaves its target alone until commit(), running it against real files,
 * links, devices and killed processes. The usual path is open(), then write() or writeAt(), then
 * commit(); a writer dropped before commit() must leave the old file as it was. The fixture lays
 * out a catalogue folder with one memo file kept open, and the tests judge the outcome by file
 * contents and by counting folder entries, since a stray temporary shows up as one entry too many.
 * The later tests clear temporaries away, both those of dead writers and this program's own.
 */
#include "host/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/temp_tree.h"

namespace tobrix::host {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so comparing with a non-empty text also
// fails when the file is missing.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, closed at the end of the statement, so the text can be read back on
// the very next line.
void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tree.path("cat"));
    fs::create_directory(tree.path("outside"));
    put(at("TOBRIX.DBT"), "memo blocks");
    put(tree.path("outside/mine.txt"), "not yours");
    // The descriptor stays open for the whole test and is registered; the cases that aim the
    // output at this memo expect EBUSY.
    held_ = ::open(at("TOBRIX.DBT").c_str(), O_RDWR);
    noteOpenDataFile(held_);
  }
  void TearDown() override {
    // Forgotten before it is closed, because the system may give the same number to the next file
    // opened.
    forgetOpenDataFile(held_);
    ::close(held_);
  }
  std::string at(const std::string& name) const { return tree.path("cat/" + name); }
  // Nothing but the named entries is left in the catalogue folder.
  std::size_t entries() const {
    // The iterator skips "." and "..", so a fresh fixture counts 1, the memo alone.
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
  // The hard link has a name and path of its own and shares only the file itself with the memo, so
  // comparing paths would not be enough to get EBUSY.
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
         // The link's target does not exist: writing through it would create new.txt, which is
         // looked for after the commit.
         fs::create_symlink(tree.path("outside/new.txt"), out);
       },
       0},
      {"link to a folder",
       [this](const std::string& out) { fs::create_directory_symlink(tree.path("outside"), out); },
       EISDIR},
  };
  for (const Case& c : cases) {
    const std::string out = at("LIST.TXT");
    // Removes a link itself, not what it points at, so the next case starts with the name free.
    fs::remove(out);
    c.plant(out);
    ReplacingFile file;
    ASSERT_EQ(file.open(out, true), c.error) << c.what;
    if (c.error == 0) {
      EXPECT_FALSE(file.direct()) << c.what;
      EXPECT_EQ(file.write("new "), 0);
      // "new " fills offsets 0 to 3, so writing at 4 carries straight on and gives "new listing".
      EXPECT_EQ(file.writeAt(4, "listing"), 0);
      ASSERT_EQ(file.commit(), 0) << c.what;
      EXPECT_FALSE(fs::is_symlink(out)) << c.what;
      EXPECT_EQ(slurp(out), "new listing") << c.what;
    }
    EXPECT_EQ(slurp(at("TOBRIX.DBT")), "memo blocks") << c.what;
    EXPECT_EQ(slurp(tree.path("outside/mine.txt")), "not yours") << c.what;
    EXPECT_FALSE(fs::exists(tree.path("outside/new.txt"))) << c.what;
    // The memo and LIST.TXT, be it the new file or the refused link, make 2. The writer is still
    // alive here, so a refused open() must have tidied up without waiting for the destructor.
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
  // Nothing is written this time: only the mode is checked, which the replacement must take over
  // from the old file.
  ReplacingFile file;
  ASSERT_EQ(file.open(out, false), 0);
  ASSERT_EQ(file.commit(), 0);
  // Owner read and write plus group read is the 0640 set above; the mask keeps just the permission
  // bits.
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
  // The link is still there after commit(), so no finished file was moved over it.
  EXPECT_TRUE(fs::is_symlink(out));
  ReplacingFile data;
  // The same link is refused once the second argument is false, so that argument decides whether a
  // device will do.
  EXPECT_EQ(data.open(out, false), EINVAL);
  // On Linux each write to /dev/full fails with ENOSPC; the check is left out where the device is
  // absent. The error has to come from write() itself, not wait for commit().
  if (::access("/dev/full", W_OK) == 0) {
    ReplacingFile full;
    ASSERT_EQ(full.open("/dev/full", true), 0);
    EXPECT_EQ(full.write("x"), ENOSPC);
  }
}

// The temporaries of writers that were killed go; one a running writer
// holds stays (this program's own, or another's), and so does every file
// that is not one of ours: another name, or no temporary's suffix.
TEST_F(ReplacingFileTest, LeftTemporariesGoThoseHeldAndOthersStay) {
  auto temporaries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.path("cat"))) {
      const std::string name = entry.path().filename().string();
      // The dot after the extension is what counts: "NAME.NTX" itself is not listed, "NAME.NTX."
      // with something behind it is.
      if (name.find(".NTX.") != std::string::npos || name.find(".TXT.") != std::string::npos)
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // Writers killed part-way, as by kill -9.
  for (const char* target : {"NAME.NTX", "TYPELIST.TXT"}) {
    const pid_t child = ::fork();
    if (child == 0) {
      ReplacingFile file;
      // A child that can't get this far exits with 1 instead of dying by signal, which WIFSIGNALED
      // in the parent tells apart. SIGKILL lets no destructor run, so the temporary stays behind.
      if (file.open(at(target), false) != 0 || file.write("half") != 0) ::_exit(1);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  ASSERT_EQ(temporaries().size(), 2u);
  // A writer of another program, alive, and one of this program.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    ReplacingFile file;
    if (file.open(at("TEMP.NTX"), false) != 0) ::_exit(1);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  struct Reaper {
    pid_t pid;
    int fds[2];
    void reap() {
      // Needed before kill(): a pid of -1 would signal every process the user may signal, and 0
      // the whole process group. It also makes the destructor harmless after an explicit reap().
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(fds[0]);
      ::close(fds[1]);
      pid = -1;
    }
    ~Reaper() { reap(); }
  } reaper{other, {ready[0], ready[1]}};
  char c;
  // Blocks until the child has its temporary open; otherwise the removal below could run before
  // there is anything to hold.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ReplacingFile mine;
  ASSERT_EQ(mine.open(at("VENDOR.NTX"), false), 0);
  put(at("NAME.NTX.abc123x"), "not a temporary's name");
  put(at("README.TXT.ABC123"), "not one of ours");
  const auto held = temporaries();
  // Two from the killed writers, TEMP's, VENDOR's and the two look-alikes.
  ASSERT_EQ(held.size(), 6u);

  // The callback is given the target's name without the suffix. NAME.NTX's and TYPELIST.TXT's
  // temporaries go, which leaves 4 of the 6.
  EXPECT_EQ(removeAbandonedTemporaries(tree.path("cat"),
                                       [](std::string_view target) {
                                         return target.ends_with(".NTX") ||
                                                target == "TYPELIST.TXT";
                                       }),
            2);
  std::vector<std::string> left = temporaries();
  EXPECT_EQ(left.size(), 4u);
  for (const std::string& name : left) {
    EXPECT_TRUE(name.starts_with("TEMP.NTX.") || name.starts_with("VENDOR.NTX.") ||
                name == "NAME.NTX.abc123x" || name == "README.TXT.ABC123")
        << name;
  }
  // Waits for the child's end as well as killing it, so whatever it held is released before the
  // next removal, which then finds just TEMP's.
  reaper.reap();
  // Its writer gone, the other program's temporary goes too; ours is ours
  // to put in place.
  EXPECT_EQ(removeAbandonedTemporaries(
                tree.path("cat"), [](std::string_view target) { return target.ends_with(".NTX"); }),
            1);
  EXPECT_EQ(mine.write("whole"), 0);
  EXPECT_EQ(mine.commit(), 0);
  EXPECT_EQ(slurp(at("VENDOR.NTX")), "whole");
}

// The ending signals' clean-up removes the temporaries being written, and
// nothing else.
TEST_F(ReplacingFileTest, OwnTemporariesAreRemovedForAnEndingSignal) {
  ReplacingFile file;
  ASSERT_EQ(file.open(at("TYPELIST.TXT"), false), 0);
  put(at("TYPELIST.TXT"), "the old file");
  // Three entries: the memo, the old file and the temporary. One fewer afterwards, with the old
  // file's text intact, means the temporary went.
  const std::size_t before = entries();
  removeOwnTemporaries();
  EXPECT_EQ(entries(), before - 1);
  EXPECT_EQ(slurp(at("TYPELIST.TXT")), "the old file");
  file.abandon();
}

}  // namespace
}  // namespace tobrix::host
