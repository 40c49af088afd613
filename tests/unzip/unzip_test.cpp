#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/temp_tree.h"

namespace tobrix {
namespace {

using host::testing::TempTree;
namespace fs = std::filesystem;

// Runs the unzip beside the program in `dir`; its exit status.
int unzipIn(const std::string& dir, const std::string& args, const std::string& env = "") {
  std::string command = "cd '" + dir + "' && " + env + " '" + TOBRIX_BINARY_DIR + "/unzip' " +
                        args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> everythingBelow(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string() +
                 (fs::is_symlink(e.symlink_status()) ? "@" : ""));
  return names;
}

TEST(UnzipTest, OptionsAfterTheArchiveAndFlatExtraction) {
  TempTree tree;
  tree.file("pack/A.TXT", "new a");
  tree.file("pack/SUB/B.TXT", "b");
  tree.dir("out");
  tree.file("out/a.txt", "old a");
  ASSERT_EQ(std::system(("cd " + tree.path("pack") + " && zip -qr ../PROD.ZIP .").c_str()), 0);

  EXPECT_EQ(unzipIn(tree.path("out"), "../prod"), 1);  // found as PROD.ZIP; a.txt kept
  EXPECT_EQ(tree.read("out/a.txt"), "old a");
  EXPECT_EQ(tree.read("out/B.TXT"), "b");
  EXPECT_EQ(unzipIn(tree.path("out"), "../PROD.ZIP -o"), 0);
  EXPECT_EQ(tree.read("out/a.txt"), "new a");  // replaced its case variant
  EXPECT_EQ(everythingBelow(tree.path("out")), (std::set<std::string>{"B.TXT", "a.txt"}));
  EXPECT_EQ(unzipIn(tree.path("out"), "-o ../PROD.ZIP A.TXT"), 0);  // DOS order works too
  EXPECT_EQ(unzipIn(tree.path("out"), "../NONE.ZIP -o"), 9);
}

TEST(UnzipTest, NoMemberEscapesTheDirectory) {
  TempTree tree;
  tree.dir("disc/work");
  // Hostile names and a link, as a damaged or malicious archive may carry.
  std::string script =
      "import zipfile, stat\n"
      "z = zipfile.ZipFile('" +
      tree.path("disc/EVIL.ZIP") +
      "', 'w')\n"
      "z.writestr('../../UP.TXT', 'up')\n"
      "z.writestr('/ABS.TXT', 'abs')\n"
      "z.writestr('DIR/../../SIDE.TXT', 'side')\n"
      "link = zipfile.ZipInfo('LINK.TXT')\n"
      "link.create_system = 3\n"
      "link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
      "z.writestr(link, '/etc/passwd')\n"
      "z.writestr('OK/FINE.TXT', 'fine')\n"
      "z.close()\n";
  tree.file("make.py", script);
  ASSERT_EQ(std::system(("python3 " + tree.path("make.py")).c_str()), 0);

  std::set<std::string> outside = everythingBelow(tree.root());
  unzipIn(tree.path("disc/work"), "../EVIL.ZIP -o");
  std::set<std::string> inside = everythingBelow(tree.path("disc/work"));
  EXPECT_EQ(inside.count("LINK.TXT@"), 0u);
  EXPECT_EQ(inside.count("LINK.TXT"), 0u);
  EXPECT_EQ(inside.count("FINE.TXT"), 1u);
  for (const std::string& name : inside) EXPECT_EQ(name.find('/'), std::string::npos) << name;
  // Outside the work directory nothing new appeared.
  std::set<std::string> after = everythingBelow(tree.root());
  for (const std::string& name : inside) after.erase("disc/work/" + name);
  EXPECT_EQ(after, outside);
}

// Writes a ZIP with the given (name, content) members through Python's
// zipfile, which stores names exactly as given.
void makeZip(TempTree& tree, const std::string& zip,
             const std::vector<std::pair<std::string, std::string>>& members) {
  std::string script = "import zipfile\nz = zipfile.ZipFile('" + zip + "', 'w')\n";
  for (const auto& [name, content] : members)
    script += "z.writestr('" + name + "', '" + content + "')\n";
  script += "z.close()\n";
  tree.file("make.py", script);
  ASSERT_EQ(std::system(("python3 " + tree.path("make.py")).c_str()), 0);
}

TEST(UnzipTest, NoOptionLiftsTheConfinement) {
  TempTree tree;
  tree.dir("disc/work");
  makeZip(tree, tree.path("disc/UP.ZIP"), {{"../../UP.TXT", "up"}, {"OK.TXT", "ok"}});
  const std::set<std::string> before = everythingBelow(tree.root());
  // Every spelling that would let Info-ZIP write "../", or write elsewhere,
  // is refused before anything is unpacked.
  for (const char* line :
       {"../UP.ZIP -: -o", "../UP.ZIP -:^ -o", "-o: ../UP.ZIP",
        "../UP.ZIP -o^:", "../UP.ZIP -o -x NONE -:", "../UP.ZIP -o -d ..", "../UP.ZIP -o -d /tmp",
        "../UP.ZIP -od ..", "../UP.ZIP -P secret -o", "-K ../UP.ZIP", "../UP.ZIP -T"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(unzipIn(tree.path("disc/work"), line), 10);
    EXPECT_EQ(everythingBelow(tree.root()), before);
  }
  // Info-ZIP's option variables are not taken either.
  EXPECT_EQ(unzipIn(tree.path("disc/work"), "../UP.ZIP -o", "UNZIP=-: UNZIPOPT=-:"), 0);
  std::set<std::string> after = everythingBelow(tree.root());
  EXPECT_EQ(after.erase("disc/work/OK.TXT"), 1u);
  EXPECT_EQ(after.erase("disc/work/UP.TXT"), 1u);  // flattened, inside
  EXPECT_EQ(after, before);
  // A destination inside the current directory is fine.
  tree.dir("disc/work/in");
  EXPECT_EQ(unzipIn(tree.path("disc/work"), "../UP.ZIP -o -d in"), 0);
  EXPECT_EQ(tree.read("disc/work/in/OK.TXT"), "ok");
}

// Runs the unzip in `dir` with no input, bounded in time; its exit status
// and what it said.
std::pair<int, std::string> unzipSaying(TempTree& tree, const std::string& dir,
                                        const std::string& args, const std::string& env = "") {
  std::string command = "cd '" + dir + "' && " + env + " timeout 120 '" + TOBRIX_BINARY_DIR +
                        "/unzip' " + args + " </dev/null >'" + tree.path("said") + "' 2>&1";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tree.read("said")};
}

TEST(UnzipTest, EncryptedMembersAreSkippedAndNamedWithoutAsking) {
  TempTree tree;
  tree.file("pack/SECRET.TXT", "secret");
  tree.file("pack/PLAIN.TXT", "plain");
  tree.dir("work");
  ASSERT_EQ(
      std::system(("cd " + tree.path("pack") +
                   " && zip -q -P pw ../MIXED.ZIP SECRET.TXT && zip -q ../MIXED.ZIP PLAIN.TXT")
                      .c_str()),
      0);
  auto [status, said] = unzipSaying(tree, tree.path("work"), "-q ../MIXED.ZIP -o");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "encrypted, skipped: SECRET.TXT\n");
  EXPECT_EQ(everythingBelow(tree.path("work")), std::set<std::string>{"PLAIN.TXT"});
}

// Members whose names are no plain file name are left out and named once;
// each name Info-ZIP would store as it is, backslashes and all.
TEST(UnzipTest, NamesThatAreNoPlainFileNameAreLeftOutAndNamed) {
  TempTree tree;
  tree.dir("work");
  makeZip(tree, tree.path("NAMES.ZIP"),
          {{"C:\\\\etc\\\\passwd", "fake passwd"},
           {"\\\\etc\\\\hostname", "fake hostname"},
           {"x\\\\..\\\\..\\\\TOBRIX.DBF", "not a catalogue"},
           {"NUL", "a file called NUL"},
           {".hidden", "hidden"}});
  auto [status, said] = unzipSaying(tree, tree.path("work"), "-q ../NAMES.ZIP -o");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said,
            "not a plain file name, left out: C:\\etc\\passwd\n"
            "not a plain file name, left out: \\etc\\hostname\n"
            "not a plain file name, left out: x\\..\\..\\TOBRIX.DBF\n");
  EXPECT_EQ(everythingBelow(tree.path("work")), (std::set<std::string>{".hidden", "NUL"}));
}

// A gigabyte member in an archive of a few megabytes, once declared as it
// is and once declared as a kilobyte, unpacked on a small file system: a
// tmpfs of its own when the machine lets us mount one, else a bound set
// with TOBRIX_UNPACK_LIMIT. Neither fills the disc or waits for an answer,
// and the member is never taken for a whole file.
TEST(UnzipTest, AnArchiveCannotFillTheDisc) {
  TempTree tree;
  tree.file("make.py",
            "import zipfile, struct, sys\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1)\n"
            "z.writestr('SMALL.TXT', 'small')\n"
            "with z.open('HUGE.DAT', 'w') as f:\n"
            "    block = bytes(1 << 20)\n"
            "    for i in range(1024): f.write(block)\n"
            "z.close()\n"
            "d = bytearray(open(sys.argv[1], 'rb').read())\n"
            "local = d.find(b'PK\\x03\\x04', 4)\n"
            "central = d.find(b'PK\\x01\\x02', d.find(b'PK\\x01\\x02') + 4)\n"
            "struct.pack_into('<I', d, local + 22, 1024)\n"
            "struct.pack_into('<I', d, central + 24, 1024)\n"
            "open(sys.argv[2], 'wb').write(d)\n");
  ASSERT_EQ(std::system(("python3 " + tree.path("make.py") + " " + tree.path("HUGE.ZIP") + " " +
                         tree.path("LIAR.ZIP"))
                            .c_str()),
            0);
  ASSERT_LT(fs::file_size(tree.path("HUGE.ZIP")), 8u << 20);

  const bool mounts = std::system("unshare -m sh -c 'mount -t tmpfs none /mnt' 2>/dev/null") == 0;
  for (const char* archive : {"HUGE.ZIP", "LIAR.ZIP"}) {
    SCOPED_TRACE(archive);
    tree.dir("small");
    // The unpacking, then the listing of the work folder and its free space,
    // taken inside.
    tree.file("run.sh", "'" + std::string(TOBRIX_BINARY_DIR) + "/unzip' -q ../" + archive +
                            " -o </dev/null >'" + tree.path("said") + "' 2>&1\n" + "echo $? >'" +
                            tree.path("status") + "'\nls -A >'" + tree.path("listed") +
                            "'\ndf -B1 --output=avail . | tail -1 >'" + tree.path("free") + "'\n");
    const std::string run = "timeout 120 sh '" + tree.path("run.sh") + "'";
    const std::string command =
        mounts ? "unshare -m sh -c \"mount -t tmpfs -o size=16m none '" + tree.path("small") +
                     "' && cd '" + tree.path("small") + "' && " + run + "\""
               : "cd '" + tree.path("small") + "' && TOBRIX_UNPACK_LIMIT=12M " + run;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string said = tree.read("said");
    // The liar's member is stopped at its declared size and left out as
    // damaged; the honest one is refused before anything is written.
    EXPECT_EQ(tree.read("status"), std::string(archive) == "HUGE.ZIP" ? "50\n" : "2\n") << said;
    if (std::string(archive) == "HUGE.ZIP") {
      EXPECT_NE(said.find("nothing unpacked: the archive holds 1024 MB"), std::string::npos)
          << said;
      EXPECT_EQ(tree.read("listed"), "");
    } else {
      EXPECT_NE(said.find("not the size the archive gives, left out: HUGE.DAT"), std::string::npos)
          << said;
      EXPECT_EQ(tree.read("listed"), "SMALL.TXT\n");
    }
    if (mounts) {
      EXPECT_GT(std::stoull(tree.read("free")), 15u << 20) << said;
    }
    fs::remove_all(tree.path("small"));
  }
}

}  // namespace
}  // namespace tobrix

namespace tobrix {
namespace {

// Archives as they come from discs of the era: self-extracting ones with a
// program in front, a comment, sizes in a descriptor after the data, old
// methods, a method not read, members that fail their checks, and one in
// ZIP64 form. The archives are made with tools/old_zip.py; every good member
// is unpacked and every other is named with its reason.
TEST(UnzipTest, ArchivesOfEveryShapeAndTheMembersLeftOut) {
  TempTree tree;
  tree.file("in/README.TXT", "Read me first.\r\n");
  tree.file("in/ORDER.FRM", std::string(5000, 'x') + "HELLO order form\r\n");
  tree.dir("work");
  const std::string make = "python3 '" TOBRIX_SOURCE_DIR "/tools/old_zip.py' ";
  const std::string readme = tree.path("in/README.TXT"), order = tree.path("in/ORDER.FRM");
  struct Case {
    std::string line;    // old_zip.py's arguments after the archive
    std::string damage;  // bytes replaced in the archive ("from=to"), or none
    int status;
    std::string said;
    std::set<std::string> files;
  };
  const std::vector<Case> cases = {
      {"--prefix 3000 --comment 'Disk 7 of 9' --descriptor shrink:" + readme +
           " implode8k3:" + order,
       "",
       0,
       "",
       {"README.TXT", "ORDER.FRM"}},
      {"reduce3:" + readme + " --method-number 14 stored:" + order,
       "",
       1,
       "method 14 (LZMA) not read, skipped: ORDER.FRM\n",
       {"README.TXT"}},
      {"--prefix 100 deflate:" + readme + " stored:" + order,
       "HELLO=JELLO",
       2,
       "fails its CRC check, left out: ORDER.FRM\n",
       {"README.TXT"}},
      // Sizes and offsets in ZIP64 form, as past 4 GB.
      {"--zip64 --prefix 700 reduce4:" + readme + " implode4k3:" + order,
       "",
       0,
       "",
       {"README.TXT", "ORDER.FRM"}},
      // Names of the line's own, one in a folder: the files land flat.
      {"stored:" + readme + "=A.TXT implode4k2:" + order + "=DIR/B.TXT",
       "",
       0,
       "",
       {"A.TXT", "B.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string zip = tree.path("DISK.ZIP");
    ASSERT_EQ(std::system((make + "'" + zip + "' " + c.line).c_str()), 0);
    if (!c.damage.empty()) {
      const std::size_t eq = c.damage.find('=');
      tree.file("damage.py",
                "import sys\nd = open(sys.argv[1], 'rb').read()\n"
                "open(sys.argv[1], 'wb').write(d.replace(b'" +
                    c.damage.substr(0, eq) + "', b'" + c.damage.substr(eq + 1) + "'))\n");
      ASSERT_EQ(std::system(("python3 " + tree.path("damage.py") + " " + zip).c_str()), 0);
    }
    auto [status, said] = unzipSaying(tree, tree.path("work"), "../DISK -q -o");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(everythingBelow(tree.path("work")), c.files);
    for (const std::string& name : c.files) {
      const std::string expected =
          tree.read(name == "README.TXT" || name == "A.TXT" ? "in/README.TXT" : "in/ORDER.FRM");
      EXPECT_EQ(tree.read("work/" + name), expected) << name;
    }
    fs::remove_all(tree.path("work"));
    tree.dir("work");
  }
}

// What VIEW's list shows of a member comes from the archive: its date.
TEST(UnzipTest, FilesKeepTheMembersDates) {
  TempTree tree;
  tree.file("in/A.TXT", "a");
  tree.dir("work");
  ASSERT_EQ(std::system(("python3 '" TOBRIX_SOURCE_DIR "/tools/old_zip.py' '" + tree.path("A.ZIP") +
                         "' shrink:" + tree.path("in/A.TXT"))
                            .c_str()),
            0);
  EXPECT_EQ(unzipIn(tree.path("work"), "../A.ZIP"), 0);
  struct stat st;
  ASSERT_EQ(::stat(tree.path("work/A.TXT").c_str(), &st), 0);
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 1994);
  EXPECT_EQ(local.tm_mon + 1, 6);
  EXPECT_EQ(local.tm_mday, 1);
}

}  // namespace
}  // namespace tobrix

namespace tobrix {
namespace {

// A program put in front of an archive made for itself: the offsets in the
// directory count from the archive's own start, not the file's.
TEST(UnzipTest, AnArchiveWithAProgramPutInFront) {
  TempTree tree;
  tree.file("in/README.TXT", "Read me first.\r\n");
  tree.file("stub.exe", "MZ" + std::string(4000, '\x90'));
  tree.dir("work");
  ASSERT_EQ(
      std::system(("cd " + tree.path("in") +
                   " && zip -q ../PLAIN.ZIP README.TXT && cat ../stub.exe ../PLAIN.ZIP >../SFX.EXE")
                      .c_str()),
      0);
  auto [status, said] = unzipSaying(tree, tree.path("work"), "-q ../SFX.EXE -o");
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(tree.read("work/README.TXT"), "Read me first.\r\n");
}

// -t tests, -p writes the members out, -l lists; none writes a file.
TEST(UnzipTest, TestingPipingAndListing) {
  TempTree tree;
  tree.file("in/A.TXT", "alpha\r\n");
  tree.file("in/B.TXT", "HELLO beta\r\n");
  tree.dir("work");
  ASSERT_EQ(std::system(("python3 '" TOBRIX_SOURCE_DIR "/tools/old_zip.py' '" + tree.path("T.ZIP") +
                         "' shrink:" + tree.path("in/A.TXT") + " stored:" + tree.path("in/B.TXT"))
                            .c_str()),
            0);
  auto [status, said] = unzipSaying(tree, tree.path("work"), "../T.ZIP -tq");
  EXPECT_EQ(status, 0) << said;
  std::tie(status, said) = unzipSaying(tree, tree.path("work"), "-p ../T.ZIP B.TXT");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "HELLO beta\r\n");
  std::tie(status, said) = unzipSaying(tree, tree.path("work"), "-l ../T.ZIP");
  EXPECT_EQ(status, 0);
  EXPECT_NE(said.find("        7  06-01-1994 12:00   A.TXT\n"), std::string::npos) << said;
  tree.file("damage.py",
            "import sys\nd = open(sys.argv[1], 'rb').read()\n"
            "open(sys.argv[1], 'wb').write(d.replace(b'HELLO', b'JELLO'))\n");
  ASSERT_EQ(std::system(("python3 " + tree.path("damage.py") + " " + tree.path("T.ZIP")).c_str()),
            0);
  std::tie(status, said) = unzipSaying(tree, tree.path("work"), "-tqq ../T.ZIP");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(said, "fails its CRC check: B.TXT\n");
  EXPECT_TRUE(everythingBelow(tree.path("work")).empty());
}

// An archive inside a disc image the drive table names is read in place.
TEST(UnzipTest, AnArchiveInADiscImage) {
  TempTree tree;
  tree.file("in/README.TXT", "Read me first.\r\n");
  tree.file("in/ORDER.FRM", std::string(3000, 'o') + "form\r\n");
  tree.dir("disc/ARCHIVES");
  tree.dir("work");
  ASSERT_EQ(std::system(
                ("python3 '" TOBRIX_SOURCE_DIR "/tools/old_zip.py' '" +
                 tree.path("disc/ARCHIVES/DISK.ZIP") + "' shrink:" + tree.path("in/README.TXT") +
                 " implode8k3:" + tree.path("in/ORDER.FRM") + " && genisoimage -quiet -R -J -o '" +
                 tree.path("DISC.ISO") + "' '" + tree.path("disc") + "'")
                    .c_str()),
            0);
  const std::string drives = "TOBRIX_DRIVES='D=" + tree.path("DISC.ISO") + "'";
  auto [status, said] = unzipSaying(tree, tree.path("work"), "-q 'D:\\ARCHIVES\\DISK' -o", drives);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(tree.read("work/README.TXT"), "Read me first.\r\n");
  EXPECT_EQ(tree.read("work/ORDER.FRM"), tree.read("in/ORDER.FRM"));
}

}  // namespace
}  // namespace tobrix
