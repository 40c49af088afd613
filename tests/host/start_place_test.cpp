/*
 * Starts the program's file system on a path, either a folder or a disc image built in memory, and
 * checks where it ends up. goToStartPath() returns an empty string or a message, and its effect is
 * read back from the default drive, that drive's current folder and TOBRIX_DRIVES. Both the
 * DosFileSystem instance and the environment are shared by the whole process, so the fixture
 * resets them before a test. The last test carries on from the image to the folder that keeps its
 * index files.
 */
#include "host/start_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "host/dos_file_system.h"
#include "host/program_home.h"
#include "host/temp_tree.h"
#include "support/iso_builder.h"

namespace tobrix::host {
namespace {

using testing::TempTree;
namespace iso = tobrix::testing::iso;

// Drives count from A as 0, so D is 3 and the G case below expects 6.
constexpr int kDriveD = 3;
constexpr std::uint32_t kRoot = 20, kCat = 21, kOther = 22, kData = 30;

// An image whose catalogue is at the root, in one folder, or in two.
std::string imageWith(const std::vector<std::string>& catalogues) {
  iso::Image img;
  img.descriptor(16, 1, kRoot);
  img.descriptor(17, 255);
  // ARCHIVES is an empty folder in every image, so the search also meets a folder without a
  // catalogue. It sits at sector 23, clear of the catalogue folders; 0x02 marks a directory.
  std::vector<iso::Record> root{{"ARCHIVES", kOther + 1, iso::kSector, 0x02}};
  std::uint32_t lba = kCat;
  for (const std::string& name : catalogues) {
    // An empty name puts the table in the root itself.
    if (name.empty()) {
      root.push_back({"TOBRIX.DBF;1", kData, 5});
      continue;
    }
    root.push_back({name, lba, iso::kSector, 0x02});
    // Folders take sectors 21 and 22 in turn. A third would land on 23, where ARCHIVES is, so at
    // most two can be asked for.
    img.directory(lba++, kRoot, {{"TOBRIX.DBF;1", kData, 5}});
  }
  // Written after the loop, once the root's records have all been collected.
  img.directory(kRoot, kRoot, root);
  img.directory(kOther + 1, kRoot, {});
  img.put(kData, "table");
  return img.bytes();
}

class StartPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.dir("run");
    tree.dir("folder");
    tree.cd("run");
    ::unsetenv("TOBRIX_DRIVES");
    // Comes after the variable is cleared, so that drives set by an earlier test are not carried
    // over.
    fs.reload();
  }
  DosFileSystem& fs = DosFileSystem::instance();
  TempTree tree;
};

TEST_F(StartPlaceTest, TheCatalogueOfAnImageIsCurrent) {
  struct Case {
    const char* what;
    std::vector<std::string> catalogues;
    const char* drives;  // TOBRIX_DRIVES before the start, the image as "@"
    std::string error;   // part of the message; empty when it starts
    int drive;
    std::string folder;
  } cases[] = {
      {"at the root", {""}, "", "", kDriveD, ""},
      {"in its one folder", {"CAT"}, "", "", kDriveD, "CAT"},
      {"the root's wins over a folder's", {"", "CAT"}, "", "", kDriveD, ""},
      {"on the letter TOBRIX_DRIVES gives it", {""}, "G=@;D=/", "", 'G' - 'A', ""},
      {"D: taken over from a folder", {""}, "D=/", "", kDriveD, ""},
      {"two folders",
       {"CAT", "OTHER"},
       "",
       "holds more than one catalogue (D:\\CAT, D:\\OTHER)",
       0,
       ""},
      {"none", {}, "", "holds no catalogue (TOBRIX.DBF)", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.file("disc.iso", imageWith(c.catalogues));
    std::string drives = c.drives;
    // The image's path is known only at run time, so the table writes "@" for it.
    if (auto at = drives.find('@'); at != std::string::npos)
      drives.replace(at, 1, tree.path("disc.iso"));
    ::setenv("TOBRIX_DRIVES", drives.c_str(), 1);
    fs.reload();
    ASSERT_TRUE(isStartPath(tree.path("disc.iso")));
    const std::string error = goToStartPath(tree.path("disc.iso"));
    if (!c.error.empty()) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(fs.defaultDrive(), c.drive);
    EXPECT_TRUE(fs.isImageDrive(c.drive));
    EXPECT_EQ(fs.currentDirectory(c.drive), c.folder);
    EXPECT_TRUE(fs.isFile("TOBRIX.DBF"));
    // The programs started from here know the drive too.
    EXPECT_NE(std::string(std::getenv("TOBRIX_DRIVES")).find(tree.path("disc.iso")),
              std::string::npos);
    // Leaves the image's drive before the next round writes another image under the same name.
    fs.setDefaultDrive(kDriveC);
  }
}

TEST_F(StartPlaceTest, FoldersAndWordsThatAreNoPath) {
  EXPECT_TRUE(isStartPath(tree.path("folder")));
  EXPECT_FALSE(isStartPath("/M"));
  EXPECT_FALSE(isStartPath("/tmp"));  // a DOS word: one slash and nothing else
  EXPECT_TRUE(isStartPath("/tmp/"));
  EXPECT_FALSE(isStartPath("--where"));
  // A path that names nothing is no start path; missingStartPath() below supplies the message for
  // it.
  EXPECT_FALSE(isStartPath(tree.path("missing")));
  ASSERT_EQ(goToStartPath(tree.path("folder")), "");
  EXPECT_EQ(fs.currentHostDirectory(fs.defaultDrive()), tree.path("folder"));

  // A word written as a path that names nothing is said to be missing
  // rather than passed over as a DOS word.
  EXPECT_EQ(missingStartPath(tree.path("missing.iso")),
            tree.path("missing.iso") + ": No such file or directory");
  EXPECT_EQ(missingStartPath("discs/SHARE.ISO"), "discs/SHARE.ISO: No such file or directory");
  // "/tmp/" is a path but exists, and "SHARE.ISO" has no slash, so neither is reported missing.
  for (const char* word : {"/M", "/MONO", "mono", "--where", "/tmp/", "SHARE.ISO"})
    EXPECT_EQ(missingStartPath(word), "") << word;

  // Keeps sectors 0 to 16: the first descriptor is there, but the closing one at 17 and the root
  // at 20 are cut off.
  tree.file("cut.iso", imageWith({""}).substr(0, 17 * iso::kSector));
  EXPECT_NE(
      goToStartPath(tree.path("cut.iso")).find("is not a readable disc image (truncated image)"),
      std::string::npos);
}

TEST_F(StartPlaceTest, AnImageIsKnownByOnePathHoweverItIsWritten) {
  tree.file("disc.iso", imageWith({"CAT"}));
  ASSERT_EQ(goToStartPath("./../run/../disc.iso"), "");
  // The temporary folder may itself be reached through a link, so the expected path has to be
  // resolved too. realpath() allocates the result, which is copied before it is freed.
  char* real = ::realpath(tree.path("disc.iso").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string image = real;
  ::free(real);
  EXPECT_EQ(fs.currentHostDirectory(fs.defaultDrive()), image + "/CAT");
  EXPECT_EQ(std::string(std::getenv("TOBRIX_DRIVES")), "D=" + image);
  fs.setDefaultDrive(kDriveC);
}

TEST_F(StartPlaceTest, TheNoteOfAnImagesFolderNamesTheImagesSizeAndTime) {
  tree.file("disc.iso", imageWith({"CAT"}));
  ASSERT_EQ(goToStartPath(tree.path("disc.iso")), "");
  const std::string catalogue = tree.path("disc.iso") + "/CAT";
  // Only the second of the three places is given, so the choice has to fall on the data folder.
  HomeChoice choice = chooseProgramHome(tree.path("bin"), catalogue,
                                        {std::nullopt, tree.path("data"), std::nullopt});
  ASSERT_TRUE(choice.home) << choice.error;
  EXPECT_EQ(choice.home->source, HomeSource::DataHome);
  EXPECT_EQ(choice.home->folder, tree.path("data") + "/tobrix/" + dataHomeName(catalogue));

  ASSERT_EQ(makeProgramHome(*choice.home), "");
  ASSERT_EQ(claimIndexFiles(*choice.home, catalogue), "");
  // tree.file() takes a path relative to the tree, so the root and its slash are cut off the
  // front.
  tree.file(choice.home->folder.substr(tree.root().size() + 1) + "/NAME.NTX", "index");
  const std::string note = choice.home->folder + "/CATALOG.ID";
  // The tables are read through the image, which stands for their file.
  const std::string identity = catalogueIdentity(catalogue);
  EXPECT_EQ(TempTree::readHost(note), "catalogue " + catalogue + "\n" + identity);
  EXPECT_TRUE(identity.starts_with("TOBRIX.DBF device ")) << identity;
  // The same image again keeps its index files; another image of that name
  // is another catalogue.
  ASSERT_EQ(claimIndexFiles(*choice.home, catalogue), "");
  EXPECT_TRUE(tree.has(choice.home->folder.substr(tree.root().size() + 1) + "/NAME.NTX"));
  // The path and the catalogue inside are unchanged; the image is just one sector longer. That
  // alone must make the claim drop NAME.NTX.
  tree.file("disc.iso", imageWith({"CAT"}) + std::string(iso::kSector, '\0'));
  ASSERT_EQ(claimIndexFiles(*choice.home, catalogue), "");
  EXPECT_FALSE(tree.has(choice.home->folder.substr(tree.root().size() + 1) + "/NAME.NTX"));
}

}  // namespace
}  // namespace tobrix::host
