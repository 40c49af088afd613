/*
 * Checks reading of ISO 9660 images at two levels: the parser alone, and an image mounted as a DOS
 * drive. The parser tests assemble sectors in memory, pass them through openBytes to IsoImage, and
 * compare names and file bytes by way of namesIn and contents. Most start from plainImage and
 * overwrite parts of it, so its sector numbers are shared ground. The drive tests write such an
 * image into a scratch tree, map it to a letter and go through DosFileSystem and the file-opening
 * calls. The last test reads images made by external tools, which must be installed.
 */
#include "host/iso_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/file_copy.h"
#include "host/replacing_file.h"
#include "host/temp_tree.h"
#include "support/iso_builder.h"

namespace tobrix::host {
namespace {

using testing::TempTree;
namespace iso = tobrix::testing::iso;
using iso::Record;

// Drive numbers count from A as 0, so D is 3 and the E used further down is 4.
constexpr int kDriveD = 3;

// Sectors of the hand-made images: descriptors from 16, the root at 20.
constexpr std::uint32_t kRoot = 20, kArchives = 21, kJolietRoot = 22, kData = 30;

// Puts the bytes in an anonymous memory file, so no image touches the disk. If that setup fails,
// the result is null with error left as the caller set it. Once filled, the descriptor goes to
// fromDescriptor and is not closed here.
std::unique_ptr<IsoImage> openBytes(const std::string& bytes, int& error,
                                    std::string* detail = nullptr) {
  int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    return nullptr;
  return IsoImage::fromDescriptor(fd, error, detail);
}

// Directories get a trailing slash, so one list of strings checks both name and kind. A directory
// that cannot be listed gives an empty list and its error is dropped; tests that care about the
// error use contents instead.
std::vector<std::string> namesIn(const IsoImage& image, const std::vector<std::string>& dir) {
  int error = 0;
  std::vector<std::string> names;
  if (auto* entries = image.list(dir, error))
    for (const ImageEntry& e : *entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  return names;
}

// Gives the whole file as a string, or an empty one with the reason in error. error is not cleared
// here on success, so a caller that checks it must set it to 0 first.
std::string contents(const IsoImage& image, const std::vector<std::string>& path, int& error) {
  std::optional<ImageEntry> e = image.find(path, error);
  if (!e) return "";
  // An entry can be found and still be damaged, for example when its extent leaves the image, so
  // this is checked before its size is used for a buffer.
  if (e->damage) {
    error = e->damage;
    return "";
  }
  std::string out(e->size, '\0');
  // The string shrinks to what was really read, so a short read shows up as a mismatch and not as
  // trailing zero bytes.
  out.resize(image.read(e->extents, 0, out.data(), out.size()));
  return out;
}

// A plain image: README.;1 and GAME.ZIP;1 at the root, ARCHIVES/ below.
iso::Image plainImage() {
  // The primary descriptor (type 1) sits in sector 16 and the terminator (type 255) follows it.
  // Cases that add a Joliet descriptor overwrite sector 17 and move the terminator to 18.
  iso::Image img;
  img.descriptor(16, 1, kRoot);
  img.descriptor(17, 255);
  // The root names itself as its parent, as ISO 9660 has it. Each record gives name, first sector,
  // size in bytes and flags, where 0x02 marks a directory.
  img.directory(kRoot, kRoot,
                {{"ARCHIVES", kArchives, iso::kSector, 0x02},
                 {"GAME.ZIP;1", kData, 5},
                 {"README.;1", kData + 1, 6}});
  img.directory(kArchives, kRoot, {{"ONE.ZIP;1", kData + 2, 3}});
  // The lengths must agree with the sizes in the records above: 5, 6 and 3 bytes.
  img.put(kData, "zip!!");
  img.put(kData + 1, "readme");
  img.put(kData + 2, "one");
  return img;
}

TEST(IsoImageNames, EachFormGivesItsOwnNames) {
  struct Case {
    const char* form;
    std::function<iso::Image()> make;
    std::string naming;
    std::vector<std::string> root;
  };
  const Case cases[] = {
      {"primary names lose their version and a trailing dot",
       plainImage,
       "iso9660",
       {"ARCHIVES/", "GAME.ZIP", "README"}},
      {"a Joliet tree is preferred to the primary one",
       [] {
         // Both trees point at the same data sectors and only the names differ. README is left out
         // of the Joliet root, so its absence from the expected list shows that the two trees are
         // not merged.
         iso::Image img = plainImage();
         img.descriptor(17, 2, kJolietRoot, iso::kSector, true);
         img.descriptor(18, 255);
         img.directory(kJolietRoot, kJolietRoot,
                       {{iso::ucs2("Archives"), kArchives, iso::kSector, 0x02},
                        {iso::ucs2("Long Game Name.zip;1"), kData, 5}});
         return img;
       },
       "joliet",
       {"Archives/", "Long Game Name.zip"}},
      {"Rock Ridge names, in pieces and through a continuation area",
       [] {
         // No directory is written at the Joliet root here, so the names can only come from the
         // Rock Ridge entries in the primary tree.
         iso::Image img = plainImage();
         img.descriptor(17, 2, kJolietRoot, iso::kSector, true);  // passed over for Rock Ridge
         img.descriptor(18, 255);
         // The first NM entry of GAME.ZIP carries the continue flag, so "game-" and "Name.zip"
         // join into one name. README's name lies in another sector, at offset 100 and 15 bytes
         // long: 5 of NM header and 10 of "ReadMe.txt". LINK has the mode of a symbolic link and
         // is expected to be missing from the listing.
         img.directory(kRoot, kRoot,
                       {{"ARCHIVES", kArchives, iso::kSector, 0x02, iso::nm("archives")},
                        {"GAME.ZIP;1", kData, 5, 0, iso::nm("game-", 1) + iso::nm("Name.zip")},
                        {"README.;1", kData + 1, 6, 0, iso::ce(kData + 3, 100, 15)},
                        {"LINK.;1", kData + 1, 0, 0, iso::nm("link") + iso::px(0120777)}},
                       1, iso::sp());
         img.put(kData + 3, iso::nm("ReadMe.txt"), 100);
         return img;
       },
       "rock ridge",
       {"archives/", "game-Name.zip", "ReadMe.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    int error = 0;
    auto image = openBytes(c.make().bytes(), error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->naming(), c.naming);
    EXPECT_EQ(namesIn(*image, {}), c.root);
    // In each case the second name belongs to the record that points at kData, so one check covers
    // reading through all three kinds of name.
    EXPECT_EQ(contents(*image, {c.root[1]}, error), "zip!!");
  }
}

TEST(IsoImageLayout, ExtentsRecordsAndFlagsReadAsRecorded) {
  iso::Image img;
  // The root is two sectors long, and the same count is given to directory below. With only one,
  // the records from LATE.TXT on would lie outside it.
  img.descriptor(16, 1, kRoot, 2 * iso::kSector);
  img.descriptor(17, 255);
  img.directory(kRoot, kRoot,
                {// one file in two extents: the first record says more follow
                 {"BIG.DAT;1", kData, iso::kSector, 0x80},
                 {"BIG.DAT;1", kData + 4, 4},
                 // an associated file shares its name with the file and is not it
                 {"DOC.TXT;1", kData + 6, 5, 0x04},
                 {"DOC.TXT;1", kData + 7, 3},
                 // the rest of the first sector left empty
                 {"LATE.TXT;1", kData + 8, 4, 0, "", 0, 0, true},
                 {"HIDDEN.TXT;1", kData + 9, 6, 0x01},
                 // two blocks of data with one between them
                 {"WOVEN.DAT;1", kData + 10, iso::kSector + 2, 0, "", 1, 1}},
                2);
  // BIG.DAT is sector 30 followed by 4 bytes in sector 34. Nothing is put in 31 to 33, so a reader
  // that simply ran on from the first extent would not come to "bbbb".
  img.put(kData, std::string(iso::kSector, 'a'));
  img.put(kData + 4, "bbbb");
  img.put(kData + 6, "assoc");
  img.put(kData + 7, "doc");
  img.put(kData + 8, "late");
  img.put(kData + 9, "hidden");
  img.put(kData + 10, std::string(iso::kSector, 'w'));
  // WOVEN.DAT takes one block, skips one and goes on: sector 40 is data, 41 the gap, 42 holds the
  // last two bytes. "gap" must not turn up in its contents.
  img.put(kData + 11, "gap");
  img.put(kData + 12, "ov");
  int error = 0;
  auto image = openBytes(img.bytes(), error);
  ASSERT_TRUE(image) << error;
  // Names come in the order recorded, not sorted, and the paired records for BIG.DAT and DOC.TXT
  // give one name each.
  EXPECT_EQ(namesIn(*image, {}), (std::vector<std::string>{"BIG.DAT", "DOC.TXT", "LATE.TXT",
                                                           "HIDDEN.TXT", "WOVEN.DAT"}));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"BIG.DAT", std::string(iso::kSector, 'a') + "bbbb"},
      {"DOC.TXT", "doc"},
      {"LATE.TXT", "late"},
      {"HIDDEN.TXT", "hidden"},
      {"WOVEN.DAT", std::string(iso::kSector, 'w') + "ov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(contents(*image, {c.name}, error) == c.bytes);
  }
  // A read across the seam of two extents.
  std::optional<ImageEntry> big = image->find({"BIG.DAT"}, error);
  ASSERT_TRUE(big);
  char seam[4];
  // Starts two bytes before the end of the first extent, so the four bytes are two from each. A
  // read that starts at the file's size gives 0 bytes.
  ASSERT_EQ(image->read(big->extents, iso::kSector - 2, seam, 4), 4u);
  EXPECT_EQ(std::string(seam, 4), "aabb");
  EXPECT_EQ(image->read(big->extents, big->size, seam, 4), 0u);
}

// Each case damages a fresh plain image. Damage to the descriptors or the root must stop the open;
// damage further down lets the image open and shows only when the path is looked up.
TEST(IsoImageDamage, DamageIsAnErrorNeverACrashOrAHang) {
  struct Case {
    const char* what;
    std::function<void(iso::Image&)> damage;
    int openError;                  // of the image; 0 when it opens
    std::vector<std::string> path;  // then looked up
    int readError;
  };
  const Case cases[] = {
      {"a truncated image",
       [](iso::Image& i) { i.bytes().resize(kRoot * iso::kSector + 100); },
       EIO,
       {},
       0},
      {"cut inside the descriptors",
       [](iso::Image& i) { i.bytes().resize(16 * iso::kSector + 10); },
       EIO,
       {},
       0},
      {"no image at all",
       [](iso::Image& i) { i.bytes().assign(40 * iso::kSector, '\0'); },
       EIO,
       {},
       0},
      {"a block size that is none",
       [](iso::Image& i) { iso::le16(i.bytes(), 16 * iso::kSector + 128, 3000); },
       EIO,
       {},
       0},
      {"a root record that is no directory",
       [](iso::Image& i) { i.bytes()[16 * iso::kSector + 156 + 25] = 0; },
       EIO,
       {},
       0},
      {"a root past the end",
       [](iso::Image& i) { iso::both32(i.bytes(), 16 * iso::kSector + 156 + 2, 900000); },
       EIO,
       {},
       0},
      {"a file whose extent runs past the end",
       [](iso::Image& i) {
         // Twenty sectors from sector 30 would need the image to reach sector 49, while the last
         // one written is 32.
         i.directory(kRoot, kRoot, {{"GAME.ZIP;1", kData, 20 * iso::kSector}});
       },
       0,
       {"GAME.ZIP"},
       EIO},
      {"a directory that contains itself",
       [](iso::Image& i) {
         // GAME.ZIP is really in the root, so a reader that followed LOOP would find it. The
         // expected ELOOP shows that the lookup stops at the repeated directory.
         i.directory(kRoot, kRoot, {{"LOOP", kRoot, iso::kSector, 0x02}, {"GAME.ZIP;1", kData, 5}});
       },
       0,
       {"LOOP", "GAME.ZIP"},
       ELOOP},
      {"a directory that contains its parent",
       [](iso::Image& i) {
         // Here the loop takes two steps, root to ARCHIVES and back, so comparing a directory with
         // its immediate parent alone would not catch it.
         i.directory(kArchives, kRoot, {{"BACK", kRoot, iso::kSector, 0x02}});
       },
       0,
       {"ARCHIVES", "BACK", "ARCHIVES", "ONE.ZIP"},
       ELOOP},
      {"a tree deeper than any disc's", [](iso::Image&) {}, 0,
       std::vector<std::string>(IsoImage::kMaxDepth + 1, "ARCHIVES"), ELOOP},
      {"a record whose name runs past its end",
       [](iso::Image& i) {
         // The records for the directory itself and its parent take 34 bytes each, so ONE.ZIP's
         // starts at 68, and byte 32 of a record is its name length. 200 is far more than that
         // 42-byte record can hold.
         i.bytes()[kArchives * iso::kSector + 68 + 32] = static_cast<char>(200);
       },
       0,
       {"ARCHIVES", "ONE.ZIP"},
       EIO},
      {"a directory past the end",
       [](iso::Image& i) {
         // The root itself stays readable; the error comes on stepping into ARCHIVES.
         i.directory(kRoot, kRoot, {{"ARCHIVES", 5000, iso::kSector, 0x02}});
       },
       0,
       {"ARCHIVES", "ONE.ZIP"},
       EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iso::Image img = plainImage();
    c.damage(img);
    int error = 0;
    std::string detail;
    auto image = openBytes(img.bytes(), error, &detail);
    if (c.openError) {
      EXPECT_FALSE(image);
      EXPECT_EQ(error, c.openError);
      // A refused image must also come with a text saying why, not just an error number.
      EXPECT_FALSE(detail.empty());
      continue;
    }
    ASSERT_TRUE(image) << detail;
    // Cleared so that the value checked below comes from the lookup and not from the open.
    error = 0;
    contents(*image, c.path, error);
    EXPECT_EQ(error, c.readError);
  }
}

TEST(IsoImageDamage, ContinuationAreasAreBounded) {
  iso::Image img = plainImage();
  // A continuation area that names itself, and one past the end.
  img.directory(kRoot, kRoot,
                {{"GAME.ZIP;1", kData, 5, 0, iso::ce(kData + 3, 0, 28)},
                 {"README.;1", kData + 1, 6, 0, iso::ce(900000, 0, 100)}},
                1, iso::sp());
  // A CE entry is 28 bytes long, so this area holds nothing but a pointer to itself and would be
  // followed forever without a limit.
  img.put(kData + 3, iso::ce(kData + 3, 0, 28));
  int error = 0;
  auto image = openBytes(img.bytes(), error);
  ASSERT_TRUE(image);
  // With no usable Rock Ridge name, both files keep their primary names, and the rest of the
  // directory is still listed.
  EXPECT_EQ(namesIn(*image, {}), (std::vector<std::string>{"GAME.ZIP", "README"}));
}

// The image as a drive: names without regard to case, listings, copies out
// of it, and every write refused.
class ImageDriveTest : public ::testing::Test {
 protected:
  // The current folder on C becomes out, beside the image and not in it.
  // NamesResolveInsideTheImage checks at its end that moving about on D leaves that folder alone.
  void SetUp() override {
    tree.file("disc.iso", plainImage().bytes());
    tree.dir("out");
    tree.drives("D=disc.iso");
    tree.cd("out");
  }
  DosFileSystem& fs = DosFileSystem::instance();
  TempTree tree;
};

TEST_F(ImageDriveTest, NamesResolveInsideTheImage) {
  const std::string img = tree.path("disc.iso");
  EXPECT_TRUE(fs.driveExists(kDriveD));
  EXPECT_TRUE(fs.isImageDrive(kDriveD));
  // A file in an image is named on the host side by the image's own path followed by the path
  // inside, spelled as recorded and not as typed. The copy and open calls in the next tests take
  // this form, and dosForm turns it back.
  EXPECT_EQ(fs.findExisting("d:\\archives\\one.zip"), img + "/ARCHIVES/ONE.ZIP");
  EXPECT_EQ(fs.findExisting("D:README."), img + "/README");
  EXPECT_TRUE(fs.isFile("D:\\GAME.ZIP"));
  EXPECT_TRUE(fs.findDirectory("D:\\Archives"));
  EXPECT_FALSE(fs.findExisting("D:\\NONE.ZIP"));
  EXPECT_EQ(fs.dosForm(img + "/ARCHIVES/ONE.ZIP"), "D:\\ARCHIVES\\ONE.ZIP");

  // The pattern covers the root only, so ONE.ZIP in ARCHIVES is not listed.
  std::vector<DirEntry> zips = fs.list("D:\\*.ZIP");
  ASSERT_EQ(zips.size(), 1u);
  EXPECT_EQ(zips[0].name, "GAME.ZIP");
  EXPECT_EQ(zips[0].size, 5u);
  EXPECT_EQ(zips[0].modified, 794061000);  // 1995-03-01 12:30 GMT

  // The image's current directory is its own, also as the default drive.
  EXPECT_EQ(fs.changeDirectory("D:ARCHIVES"), 0);
  EXPECT_EQ(fs.currentDirectory(kDriveD), "ARCHIVES");
  // Without a backslash after the colon the name starts from D's current directory, so this finds
  // the file only after the change to ARCHIVES.
  EXPECT_EQ(fs.findExisting("D:ONE.ZIP"), img + "/ARCHIVES/ONE.ZIP");
  ASSERT_TRUE(fs.setDefaultDrive(kDriveD));
  EXPECT_EQ(fs.defaultDrive(), kDriveD);
  EXPECT_EQ(fs.findExisting("one.zip"), img + "/ARCHIVES/ONE.ZIP");
  EXPECT_EQ(fs.changeDirectory("\\"), 0);
  EXPECT_EQ(fs.findExisting("readme"), img + "/README");
  ASSERT_TRUE(fs.setDefaultDrive(kDriveC));
  EXPECT_EQ(fs.currentHostDirectory(kDriveC), tree.path("out"));
}

TEST_F(ImageDriveTest, CopiesComeOutByteForByteAndNothingGoesIn) {
  const std::string img = tree.path("disc.iso");
  // Kept to compare at the end: a refused write must also leave every byte of the image as it was.
  const std::string before = tree.read("disc.iso");
  ASSERT_EQ(copyHostFile(img + "/GAME.ZIP", tree.path("out/GAME.ZIP")), 0);
  EXPECT_EQ(tree.read("out/GAME.ZIP"), "zip!!");

  int error = 0;
  EXPECT_EQ(copyHostFile(tree.path("out/GAME.ZIP"), img + "/NEW.ZIP"), EROFS);
  EXPECT_EQ(copyHostFile(tree.path("out/GAME.ZIP"), img + "/GAME.ZIP"), EROFS);
  // The image file itself, named without a path inside, is refused as well while it serves as a
  // drive.
  EXPECT_EQ(copyHostFile(tree.path("out/GAME.ZIP"), img), EROFS);
  EXPECT_EQ(copyHostFile(tree.path("out/GAME.ZIP"), img, true), EROFS);
  EXPECT_EQ(openDataFile(img + "/README", O_RDWR, error), -1);
  EXPECT_EQ(error, EROFS);
  EXPECT_EQ(openDataFile(img, O_RDWR, error), -1);
  EXPECT_EQ(error, EROFS);
  EXPECT_EQ(openOutputFile(img + "/LIST.TXT", O_WRONLY | O_CREAT, error), -1);
  EXPECT_EQ(error, EROFS);
  ReplacingFile out;
  EXPECT_EQ(out.open(img + "/LIST.TXT", false), EROFS);
  EXPECT_EQ(out.open(img, false), EROFS);
  EXPECT_EQ(fs.makeDirectory("D:\\NEW"), EROFS);
  EXPECT_EQ(fs.freeSpace("D:\\"), 0u);
  EXPECT_EQ(tree.read("disc.iso"), before);

  // A file in the image read through its layout.
  FileLayout layout;
  int fd = openDataFile(img + "/ARCHIVES/ONE.ZIP", O_RDONLY, error, layout);
  ASSERT_GE(fd, 0);
  char buf[8];
  // Offsets count from the start of the file inside the image. From offset 1 of "one" there are 2
  // bytes left, though 8 are asked for.
  EXPECT_EQ(readLaidOut(fd, layout, 1, buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(buf, 2), "ne");
  ::close(fd);
}

TEST_F(ImageDriveTest, AnUnreadableImageOrFolderGivesItsErrorForEveryName) {
  iso::Image img = plainImage();
  // Keeps sectors 0 to 16: the primary descriptor survives, but the terminator and the root
  // directory are cut off.
  img.bytes().resize(17 * iso::kSector);
  tree.file("cut.iso", img.bytes());
  tree.drives("E=cut.iso");
  EXPECT_TRUE(fs.driveExists(4));
  PathStatus st;
  // The image holds no such file even when whole. The name still resolves, so that the open
  // reports EIO and the caller does not take the file for merely missing.
  auto found = fs.findExisting("E:\\TOBRIX.DBF");
  ASSERT_TRUE(found);
  EXPECT_EQ(statPath(*found, st), EIO);
  int error = 0;
  FileLayout layout;
  EXPECT_EQ(openDataFile(*found, O_RDONLY, error, layout), -1);
  EXPECT_EQ(error, EIO);

  // A folder that is its own parent: the file found through it is the open
  // error of a loop, not the file it seems to be.
  img = plainImage();
  img.directory(kRoot, kRoot, {{"LOOP", kRoot, iso::kSector, 0x02}, {"GAME.ZIP;1", kData, 5}});
  tree.file("loop.iso", img.bytes());
  tree.drives("E=loop.iso");
  found = fs.findExisting("E:\\LOOP\\GAME.ZIP");
  ASSERT_TRUE(found);
  EXPECT_FALSE(fs.isFile("E:\\LOOP\\GAME.ZIP"));
  EXPECT_EQ(openDataFile(*found, O_RDONLY, error, layout), -1);
  EXPECT_EQ(error, ELOOP);
  // The loop spoils only the paths that go through it; the same file reached directly is still
  // good.
  EXPECT_TRUE(fs.isFile("E:\\GAME.ZIP"));
}

// Images made by the usual tools, in their three forms, read back.
TEST(IsoImageTools, ImagesOfTheUsualToolsReadBack) {
  TempTree tree;
  // Large enough to span many sectors, with a space and small letters in its name. ISO level 1
  // cannot record that name, hence GAME_ONE.ZIP in the first case.
  tree.file("src/Archives/Game One.zip", std::string(100000, 'g'));
  tree.file("src/README", "Archives are in D:\\ARCHIVES\r\n");
  tree.file("src/TOBRIX.DBF", "table");
  // Deeper than ISO 9660 allows: Rock Ridge moves the folder and links it.
  tree.file("src/a/b/c/d/e/f/g/h/i/deep.txt", "deep");
  struct Case {
    const char* tool;
    std::string archive, readme, table, deep;
  } cases[] = {
      {"genisoimage -quiet -iso-level 1", "ARCHIVES/GAME_ONE.ZIP", "README", "TOBRIX.DBF", ""},
      {"genisoimage -quiet -J", "Archives/Game One.zip", "README", "TOBRIX.DBF", ""},
      {"genisoimage -quiet -R", "Archives/Game One.zip", "README", "TOBRIX.DBF",
       "a/b/c/d/e/f/g/h/i/deep.txt"},
      // Rock Ridge and Joliet both: Rock Ridge's names are taken.
      {"xorriso -as mkisofs -quiet -R -J", "Archives/Game One.zip", "README", "TOBRIX.DBF",
       "a/b/c/d/e/f/g/h/i/deep.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // Takes the text before the first space as the program's name, so each tool entry needs at
    // least one option after it.
    std::string program(c.tool, std::string_view(c.tool).find(' '));
    if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
      // A missing tool fails the test instead of skipping it, but the other tools are still tried.
      ADD_FAILURE() << program << " is not installed";
      continue;
    }
    std::string cmd =
        std::string(c.tool) + " -o " + tree.path("x.iso") + " " + tree.path("src") + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int error = 0;
    auto image = IsoImage::open(tree.path("x.iso"), error);
    ASSERT_TRUE(image) << error;
    // Cuts a path into the parts that find expects: "Archives/Game One.zip" gives two, and
    // "README", with no slash, gives one.
    auto split = [](const std::string& p) {
      std::vector<std::string> parts;
      std::size_t s = 0, e;
      while ((e = p.find('/', s)) != std::string::npos)
        parts.push_back(p.substr(s, e - s)), s = e + 1;
      parts.push_back(p.substr(s));
      return parts;
    };
    EXPECT_EQ(contents(*image, split(c.archive), error), std::string(100000, 'g'));
    EXPECT_EQ(contents(*image, split(c.readme), error), "Archives are in D:\\ARCHIVES\r\n");
    EXPECT_EQ(contents(*image, split(c.table), error), "table");
    // Only the Rock Ridge cases name a deep path, since the link back to a moved folder is
    // recorded in Rock Ridge entries.
    if (!c.deep.empty()) {
      EXPECT_EQ(contents(*image, split(c.deep), error), "deep");
    }
  }
}

}  // namespace
}  // namespace tobrix::host
