/*
 * Checks how the folder for the program's own files is picked and then made ready, using real
 * folders under a scratch root. chooseProgramHome gets the program's folder, the catalogue's
 * folder and the environment values as arguments, so a test needn't change the real environment;
 * it returns a folder with the reason for it, or an error. prepareProgramHome then creates that
 * folder, and a note inside a shared one records whose index files it holds. dataHomeName supplies
 * a distinct folder name for a catalogue in the user's data directory.
 */
#include "host/program_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "host/temp_tree.h"

namespace tobrix::dos {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ProgramHomeTest : public ::testing::Test {
 protected:
  // Write permission is taken from ro last, since TOBRIX.DBF has to be put there first. The
  // read-only cases need a user who is bound by permission bits.
  void SetUp() override {
    root_ = fs::path(tree_.root());
    touch(root_ / "cat" / "TOBRIX.DBF");
    touch(root_ / "other" / "tobrix.dbf");  // another catalogue, its name in lower case
    touch(root_ / "ro" / "TOBRIX.DBF");
    fs::create_directories(root_ / "bin");
    ::chmod((root_ / "ro").c_str(), 0555);
  }
  // Files can't be removed from a folder without write permission, so it is given back before the
  // scratch tree goes.
  void TearDown() override { ::chmod((root_ / "ro").c_str(), 0755); }

  std::string at(const char* relative) const { return (root_ / relative).string(); }

  testing::TempTree tree_;
  fs::path root_;
};

TEST_F(ProgramHomeTest, ChoosesByWhereTheProgramIsAndWhatTheUserMayWrite) {
  struct Case {
    const char* name;
    const char* program;  // the program's folder, under the scratch root
    const char* catalogue;
    std::optional<std::string> tobrixHome, xdgDataHome, home;
    HomeSource source;
    std::string folder;  // expected, under the scratch root unless absolute
  };
  const std::string data = at("data");
  // The rows walk down an order of preference. The program's folder wins if it is the catalogue's
  // folder, even with no catalogue in it or no write permission. Next comes TOBRIX_HOME, where a
  // relative value counts from the catalogue's folder: mine with ro gives ro/mine, and a dot with
  // cat is cat itself, reported as CatalogueFolder. Then a writable catalogue folder is used, and
  // a read-only one leads to the data directory. A relative XDG_DATA_HOME is passed over in favour
  // of .local/share under the home folder.
  const Case cases[] = {
      {"link in the catalogue folder", "cat", "cat", std::nullopt, data, std::nullopt,
       HomeSource::ProgramFolder, "cat"},
      {"link there beats TOBRIX_HOME", "cat", "cat", at("home"), data, std::nullopt,
       HomeSource::ProgramFolder, "cat"},
      {"link there, read-only folder", "ro", "ro", std::nullopt, data, std::nullopt,
       HomeSource::ProgramFolder, "ro"},
      {"no catalogue where it starts", "bin", "bin", std::nullopt, data, std::nullopt,
       HomeSource::ProgramFolder, "bin"},
      {"link in another catalogue's folder", "other", "cat", std::nullopt, data, std::nullopt,
       HomeSource::CatalogueFolder, "cat"},
      {"installed, TOBRIX_HOME", "bin", "cat", at("home"), data, std::nullopt,
       HomeSource::TobrixHome, "home"},
      {"installed, TOBRIX_HOME relative", "bin", "ro", std::string("mine"), data, std::nullopt,
       HomeSource::TobrixHome, "ro/mine"},
      {"installed, TOBRIX_HOME the catalogue's", "bin", "cat", std::string("."), data, std::nullopt,
       HomeSource::CatalogueFolder, "cat"},
      {"installed, writable catalogue", "bin", "cat", std::nullopt, data, std::nullopt,
       HomeSource::CatalogueFolder, "cat"},
      {"installed, read-only catalogue", "bin", "ro", std::nullopt, data, std::nullopt,
       HomeSource::DataHome, "data/tobrix/" + dataHomeName(at("ro"))},
      {"read-only, no XDG_DATA_HOME", "bin", "ro", std::nullopt, std::nullopt, at("me"),
       HomeSource::DataHome, "me/.local/share/tobrix/" + dataHomeName(at("ro"))},
      {"read-only, relative XDG_DATA_HOME", "bin", "ro", std::nullopt, std::string("rel"), at("me"),
       HomeSource::DataHome, "me/.local/share/tobrix/" + dataHomeName(at("ro"))},
  };
  for (const Case& c : cases) {
    const HomeChoice choice =
        chooseProgramHome(at(c.program), at(c.catalogue), {c.tobrixHome, c.xdgDataHome, c.home});
    ASSERT_TRUE(choice.home) << c.name << ": " << choice.error;
    EXPECT_EQ(choice.home->source, c.source) << c.name;
    EXPECT_EQ(choice.home->folder, (root_ / c.folder).string()) << c.name;
  }
  // With a read-only catalogue and no variables set there is nowhere left, and the message must
  // name the variable that helps.
  const HomeChoice nowhere = chooseProgramHome(at("bin"), at("ro"), {});
  EXPECT_FALSE(nowhere.home);
  EXPECT_NE(nowhere.error.find("TOBRIX_HOME"), std::string::npos) << nowhere.error;
}

TEST(DataHomeName, OneSafeFolderPerCatalogue) {
  // The first two paths both read media_cd_cat once slashes become underscores, so the part after
  // the dash has to tell them apart. The others try a root with no name of its own, dots, bytes
  // outside the plain set, and 300 letters that must fit in 100.
  const std::string paths[] = {"/media/cd/cat", "/media/cd_cat",   "/media/cd/cat2",     "/",
                               "/a/../b",       "/x/\x01 \xE9/..", std::string(300, 'p')};
  std::set<std::string> names;
  for (const std::string& path : paths) {
    const std::string name = dataHomeName(path);
    EXPECT_TRUE(names.insert(name).second) << path;
    EXPECT_TRUE(isPlainFileName(name)) << name;
    EXPECT_FALSE(name.starts_with('.')) << name;
    EXPECT_LE(name.size(), 100u) << name;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "0123456789._-+,=@"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(dataHomeName("/media/cd/cat"), dataHomeName("/media/cd/cat"));
  EXPECT_TRUE(dataHomeName("/media/cd/cat").starts_with("media_cd_cat-"));
}

TEST_F(ProgramHomeTest, AFolderSharedByCataloguesKeepsOnlyTheIndexFilesOfTheOneAtHand) {
  const ProgramHome home{at("home/tobrix"), HomeSource::TobrixHome};
  // First start: the folder is made and noted as the catalogue's.
  ASSERT_EQ(prepareProgramHome(home, at("cat")), "");
  EXPECT_EQ(slurp(root_ / "home/tobrix" / kCatalogueNote), at("cat") + "\n");
  // Added after the first call, since index files found before there is a note would be removed,
  // as the stray folder shows below.
  touch(root_ / "home/tobrix/NAME.NTX");
  touch(root_ / "home/tobrix/type.ntx");
  touch(root_ / "home/tobrix/DEFAULT.MEM");
  // The same catalogue again: its index files stay.
  ASSERT_EQ(prepareProgramHome(home, at("cat")), "");
  EXPECT_TRUE(fs::exists(root_ / "home/tobrix/NAME.NTX"));
  // Another catalogue: the index files go, to be built for it; the saved
  // locations stay.
  ASSERT_EQ(prepareProgramHome(home, at("other")), "");
  EXPECT_FALSE(fs::exists(root_ / "home/tobrix/NAME.NTX"));
  EXPECT_FALSE(fs::exists(root_ / "home/tobrix/type.ntx"));
  EXPECT_TRUE(fs::exists(root_ / "home/tobrix/DEFAULT.MEM"));
  EXPECT_EQ(slurp(root_ / "home/tobrix" / kCatalogueNote), at("other") + "\n");
  // Index files found without a note are nobody's.
  touch(root_ / "home/stray/NAME.NTX");
  ASSERT_EQ(prepareProgramHome({at("home/stray"), HomeSource::TobrixHome}, at("cat")), "");
  EXPECT_FALSE(fs::exists(root_ / "home/stray/NAME.NTX"));
  // A folder of the catalogue's own is left as it is.
  touch(root_ / "cat/NAME.NTX");
  // The source decides here, not the note: with CatalogueFolder the index file stays although no
  // note vouches for it, and none is written.
  ASSERT_EQ(prepareProgramHome({at("cat"), HomeSource::CatalogueFolder}, at("cat")), "");
  EXPECT_TRUE(fs::exists(root_ / "cat/NAME.NTX"));
  EXPECT_FALSE(fs::exists(root_ / "cat" / kCatalogueNote));
  // A TOBRIX_HOME that cannot be a folder is said so.
  touch(root_ / "afile");
  EXPECT_NE(prepareProgramHome({at("afile"), HomeSource::TobrixHome}, at("cat")), "");
}

TEST_F(ProgramHomeTest, TheDataHomeFolderIsTheUsersOwn) {
  const std::string folder = at("data/tobrix/") + dataHomeName(at("ro"));
  ASSERT_EQ(prepareProgramHome({folder, HomeSource::DataHome}, at("ro")), "");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits, leaving access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tobrix::dos
