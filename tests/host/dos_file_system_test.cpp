/*
 * Translates DOS names to host paths and back over a scratch tree, and checks drives, current
 * directories, wildcards and listings. The tests share one DosFileSystem instance whose drive
 * table and directories change as they run, so the fixture sets both again before each test. Names
 * go in with either slash and in any case; the expected host path carries the spelling found on
 * disc. Lookups that fail give nullopt, while directory changes and creation give an errno value,
 * with 0 for success.
 */
#include "host/dos_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "host/temp_tree.h"

namespace tobrix::host {
namespace {

using testing::TempTree;

// Drives are numbered from A: as 0, so B: is 1 and 'Q' - 'A' is 16.
constexpr int kDriveA = 0;
constexpr int kDriveD = 3;

// The tree holds CAT and cat side by side, which needs a case-sensitive host. TOBRIX.DBF lies only
// in the first and sub only in the second, so a result shows which of the two was taken. Q: is
// mapped to a folder that is not created.
class DosFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("d/CAT/TOBRIX.DBF", "table");
    tree.file("d/cat/sub/readme.txt", "lower");
    tree.file("d/Mixed/Name.Zip", "zip");
    tree.dir("a");
    tree.dir("work/deep");
    tree.drives("D=d;A=a;Q=missing");
    tree.cd("work");
  }
  DosFileSystem& fs = DosFileSystem::instance();
  TempTree tree;
};

TEST_F(DosFileSystemTest, DriveTableAndStartDrive) {
  EXPECT_EQ(fs.defaultDrive(), kDriveC);  // the work dir lies on no mapped drive
  EXPECT_TRUE(fs.driveExists(kDriveC));
  EXPECT_TRUE(fs.driveExists(kDriveD));
  EXPECT_TRUE(fs.driveExists(kDriveA));
  EXPECT_FALSE(fs.driveExists(1));          // B: not mapped
  EXPECT_FALSE(fs.driveExists('Q' - 'A'));  // mapped to nothing on disc
  EXPECT_EQ(fs.driveRoot(kDriveC), "/");

  // Started inside a mapped drive: that drive is the default.
  tree.cd("d/cat/sub");
  // This folder can be reached through C: too, since C:'s root is "/", but the mapped drive takes
  // precedence.
  EXPECT_EQ(fs.defaultDrive(), kDriveD);
  EXPECT_EQ(fs.currentDirectory(kDriveD), "cat\\sub");  // the host's spelling
  // An empty string means the drive stands at its root; nullopt means there is no such drive.
  EXPECT_EQ(fs.currentDirectory(kDriveA), "");
  EXPECT_EQ(fs.currentDirectory(1), std::nullopt);
}

TEST_F(DosFileSystemTest, ResolvesDosAndHostNamesWithoutRegardToCase) {
  const std::string d = tree.path("d");
  // "CAT\SUB\..\.\TOBRIX.DBF" must end in CAT although only cat has a sub: SUB and ".." cancel out
  // as text, because going up from the real cat/sub would lead to cat, which lacks the file. A
  // trailing dot asks for a name without extension, so "README." does not find readme.txt.
  struct Case {
    std::string name;
    std::optional<std::string> host;
  } cases[] = {
      {"D:\\CAT\\TOBRIX.DBF", d + "/CAT/TOBRIX.DBF"},
      {"d:\\cat\\tobrix.dbf", d + "/CAT/TOBRIX.DBF"},  // exact "cat" exists but lacks the file
      {"D:/CAT/SUB/README.TXT", d + "/cat/sub/readme.txt"},
      {"D:\\mixed\\NAME.ZIP", d + "/Mixed/Name.Zip"},
      {"D:\\CAT\\SUB\\..\\.\\TOBRIX.DBF", d + "/CAT/TOBRIX.DBF"},
      {"D:\\..\\..\\CAT", d + "/CAT"},  // never above the drive's root
      {"D:\\CAT\\SUB\\README.", std::nullopt},
      {"D:\\MIXED\\NAME.", std::nullopt},
      {"D:\\NOPE.DBF", std::nullopt},
      {"B:\\CAT", std::nullopt},
      {"", std::nullopt},
      // A typed host path joined with a DOS name is one path.
      {upperAscii(d) + "\\MIXED\\name.zip", d + "/Mixed/Name.Zip"},
      {tree.root() + "/D\\MIXED/name.zip", d + "/Mixed/Name.Zip"},
      {"..\\D\\MIXED\\NAME.ZIP", d + "/Mixed/Name.Zip"},  // relative to C:'s directory
  };
  for (const Case& c : cases) EXPECT_EQ(fs.findExisting(c.name), c.host) << c.name;
}

TEST_F(DosFileSystemTest, ExactNameWinsOverCaseVariant) {
  tree.file("work/data.txt", "lower");
  tree.file("work/DATA.TXT", "upper");
  EXPECT_EQ(fs.findExisting("DATA.TXT"), tree.path("work/DATA.TXT"));
  EXPECT_EQ(fs.findExisting("data.txt"), tree.path("work/data.txt"));
  // 'D' is 68 and 'd' is 100, so DATA.TXT sorts first when neither spelling matches exactly.
  EXPECT_EQ(fs.findExisting("Data.Txt"), tree.path("work/DATA.TXT"));  // first in byte order
}

TEST_F(DosFileSystemTest, CreateReplacesCaseVariant) {
  tree.file("work/list.txt");
  // The existing spelling is returned so that writing replaces that file and leaves no second one
  // differing only in case.
  EXPECT_EQ(fs.pathForCreate("LIST.TXT"), tree.path("work/list.txt"));
  EXPECT_EQ(fs.pathForCreate("NEW.TXT"), tree.path("work/NEW.TXT"));
  EXPECT_EQ(fs.pathForCreate("D:\\cat\\sub\\OUT.TXT"), tree.path("d/cat/sub/OUT.TXT"));
  // The final dot only marks an empty extension and is dropped from the host name.
  EXPECT_EQ(fs.pathForCreate("NOTES."), tree.path("work/NOTES"));
  // The folder must already exist; only the last part of the name may be new.
  EXPECT_EQ(fs.pathForCreate("NODIR\\X.TXT"), std::nullopt);
  EXPECT_EQ(fs.pathForCreate("B:\\X.TXT"), std::nullopt);
  EXPECT_EQ(fs.pathForCreate("D:\\"), std::nullopt);
  EXPECT_EQ(fs.pathForCreate("C:\\X\\NUL"), "/dev/null");
  EXPECT_EQ(DosFileSystem::deviceOf("prn"), Device::Printer);
  EXPECT_EQ(DosFileSystem::deviceOf("C:\\LPT1"), Device::Printer);
  // With an extension it is an ordinary file name here, unlike in DOS itself.
  EXPECT_EQ(DosFileSystem::deviceOf("nul.txt"), Device::None);
  EXPECT_EQ(DosFileSystem::deviceOf("PRNX"), Device::None);
}

TEST_F(DosFileSystemTest, EveryDriveKeepsItsOwnDirectory) {
  EXPECT_EQ(fs.changeDirectory("D:\\CAT"), 0);
  EXPECT_EQ(fs.defaultDrive(), kDriveC);  // CD never changes the default drive
  EXPECT_EQ(fs.currentDirectory(kDriveD), "CAT");
  EXPECT_EQ(fs.findExisting("D:TOBRIX.DBF"), tree.path("d/CAT/TOBRIX.DBF"));
  EXPECT_EQ(fs.findExisting("D:sub"), std::nullopt);  // D:\CAT is not D:\cat
  EXPECT_TRUE(fs.setDefaultDrive(kDriveD));
  EXPECT_EQ(fs.currentHostDirectory(kDriveD), tree.path("d/CAT"));
  EXPECT_EQ(fs.findExisting("TOBRIX.DBF"), tree.path("d/CAT/TOBRIX.DBF"));
  EXPECT_EQ(fs.findExisting("\\MIXED"), tree.path("d/Mixed"));       // the default drive's root
  EXPECT_EQ(fs.findExisting(tree.path("work")), tree.path("work"));  // host path off C:
  // C:'s root is "/", so its current directory is the host path without the leading slash: /x/work
  // becomes x\work.
  std::string cDir = tree.path("work").substr(1);
  std::replace(cDir.begin(), cDir.end(), '/', '\\');
  EXPECT_EQ(fs.currentDirectory(kDriveC), cDir);
  EXPECT_TRUE(fs.setDefaultDrive(kDriveC));
  EXPECT_EQ(fs.currentHostDirectory(kDriveC), tree.path("work"));  // C:'s directory came back
  EXPECT_FALSE(fs.setDefaultDrive(1));
  EXPECT_FALSE(fs.setDefaultDrive('Q' - 'A'));
  EXPECT_EQ(fs.defaultDrive(), kDriveC);
}

TEST_F(DosFileSystemTest, ChangeAndMakeDirectoryFailures) {
  EXPECT_EQ(fs.changeDirectory("NOWHERE"), ENOENT);
  EXPECT_EQ(fs.changeDirectory(""), ENOENT);
  // A bare drive names no directory to change to.
  EXPECT_EQ(fs.changeDirectory("D:"), ENOENT);
  EXPECT_EQ(fs.changeDirectory("B:\\"), ENODEV);
  EXPECT_EQ(fs.changeDirectory("D:\\CAT\\TOBRIX.DBF"), ENOTDIR);
  // None of the failed changes above may have moved C:'s directory.
  EXPECT_EQ(fs.currentHostDirectory(kDriveC), tree.path("work"));
  EXPECT_EQ(fs.changeDirectory("DEEP"), 0);
  EXPECT_EQ(fs.currentHostDirectory(kDriveC), tree.path("work/deep"));
  EXPECT_EQ(fs.changeDirectory(".."), 0);

  EXPECT_EQ(fs.makeDirectory("$.TMP"), 0);
  EXPECT_TRUE(tree.has("work/$.TMP"));
  // The host alone would accept $.tmp beside $.TMP, so the refusal depends on a case-blind lookup.
  EXPECT_EQ(fs.makeDirectory("$.tmp"), EEXIST);
  EXPECT_EQ(fs.makeDirectory("D:\\cat"), EEXIST);
  EXPECT_EQ(fs.makeDirectory("NO\\SUCH"), ENOENT);
}

TEST_F(DosFileSystemTest, DosFormOfHostPaths) {
  EXPECT_EQ(fs.dosForm("/"), "C:\\");
  EXPECT_EQ(fs.dosForm("/usr/bin/env"), "C:\\usr\\bin\\env");
  EXPECT_EQ(fs.dosForm(tree.path("d/cat/x.exe")), "D:\\cat\\x.exe");
  EXPECT_EQ(fs.dosForm(tree.path("d")), "D:\\");
  // From work this is d/cat/../prog, hence d/prog and D:\prog; prog need not exist.
  EXPECT_EQ(fs.dosForm("../d/./cat/../prog"), "D:\\prog");  // against the working directory
  // With cat/ and CAT/ side by side, the DOS form of each finds that one:
  // an exact match comes before a case-blind one.
  for (const char* dir : {"d/cat", "d/CAT", "d/cat/sub"}) {
    EXPECT_EQ(fs.findExisting(fs.dosForm(tree.path(dir))), tree.path(dir)) << dir;
    EXPECT_EQ(fs.changeDirectory(fs.dosForm(tree.path(dir))), 0) << dir;
    EXPECT_EQ(fs.currentHostDirectory(kDriveD), tree.path(dir)) << dir;
    // The reported directory has no drive or leading backslash; with "D:\" put before it, it must
    // lead back to the same folder.
    EXPECT_EQ(fs.changeDirectory("D:\\" + *fs.currentDirectory(kDriveD)), 0) << dir;
    EXPECT_EQ(fs.currentHostDirectory(kDriveD), tree.path(dir)) << dir;
  }
}

TEST(WildcardTest, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},
      {"*.*", "A.ZIP", true},
      {"*.", "README", true},
      {"*.", "A.ZIP", false},
      {"*.ZIP", "name.zip", true},
      {"*.ZIP", "name.zipx", false},
      {"*", "a.b.c", true},
      {"*.gz", "a.tar.gz", true},
      {"READ??.*", "README.TXT", true},
      {"READ??.*", "READ.TXT", true},
      {"READ??.*", "READMEX.TXT", false},
      {"?.TXT", ".TXT", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"*B*", "xxbxx", true},
      {"FILE", "file", true},
      {"FILE", "FILE.TXT", false},
      {"*.T?T", "a.TXT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosFileSystemTest, ListsMatchingEntries) {
  tree.file("work/b.zip", "12345");
  tree.file("work/A.ZIP", "1");
  tree.file("work/notes");
  tree.file("work/.hidden.zip");
  // Joins the names in the order listed, so the comparisons check sorting as well as matching; a
  // directory gets a slash.
  auto names = [&](std::string_view pattern) {
    std::string joined;
    for (const DirEntry& e : fs.list(pattern)) joined += e.name + (e.isDirectory ? "/ " : " ");
    return joined;
  };
  EXPECT_EQ(names("*.ZIP"), "A.ZIP b.zip ");
  EXPECT_EQ(names("*.*"), "A.ZIP b.zip deep/ notes ");
  EXPECT_EQ(names("*."), "deep/ notes ");
  // Names starting with a dot are left out, even by "*.*", unless the pattern starts with a dot
  // itself.
  EXPECT_EQ(names(".*"), ".hidden.zip ");
  EXPECT_EQ(names("D:\\CAT\\SUB\\*.TXT"), "readme.txt ");
  EXPECT_EQ(names("D:*.DBF"), "");  // D:'s own directory is its root
  EXPECT_EQ(names("NOWHERE\\*.*"), "");
  auto b = fs.list("B.ZIP");
  // Stops the test here if nothing was found, since b[0] needs an entry.
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].size, 5u);
  EXPECT_EQ(b[0].hostPath, tree.path("work/b.zip"));
  EXPECT_GT(b[0].modified, 0);
  EXPECT_TRUE(fs.freeSpace("D:\\CAT").has_value());
  EXPECT_FALSE(fs.freeSpace("B:\\").has_value());
}

}  // namespace
}  // namespace tobrix::host
