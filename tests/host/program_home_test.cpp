#include "host/program_home.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "host/temp_tree.h"

namespace tobrix::host {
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
  const Case cases[] = {
      {"link in the catalogue folder", "cat", "cat", std::nullopt, data, std::nullopt,
       HomeSource::ProgramFolder, "cat"},
      {"link there beats TOBRIX_HOME", "cat", "cat", at("home"), data, std::nullopt,
       HomeSource::ProgramFolder, "cat"},
      {"link there, read-only folder", "ro", "ro", std::nullopt, data, std::nullopt,
       HomeSource::ProgramFolder, "ro"},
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
  const HomeChoice nowhere = chooseProgramHome(at("bin"), at("ro"), {});
  EXPECT_FALSE(nowhere.home);
  EXPECT_FALSE(nowhere.noCatalogue);
  EXPECT_NE(nowhere.error.find("TOBRIX_HOME"), std::string::npos) << nowhere.error;

  // No catalogue table at all is said so; one that is there but cannot be
  // looked at is left to the open and its Retry prompt.
  const HomeChoice empty = chooseProgramHome(at("bin"), at("bin"), {at("home"), data, {}});
  EXPECT_TRUE(empty.noCatalogue);
  EXPECT_FALSE(empty.home);
  EXPECT_NE(empty.error.find(at("bin")), std::string::npos) << empty.error;
  fs::create_directories(root_ / "dangling");
  fs::create_symlink(root_ / "gone", root_ / "dangling" / "TOBRIX.DBF");
  const HomeChoice unreadable =
      chooseProgramHome(at("bin"), at("dangling"), {at("home"), data, {}});
  EXPECT_FALSE(unreadable.noCatalogue);
  ASSERT_TRUE(unreadable.home);

  // Another catalogue's folder is never taken for this one's index files.
  for (const char* other : {"other", "ro"}) {
    const HomeChoice refused = chooseProgramHome(at("bin"), at("cat"), {at(other), data, {}});
    EXPECT_FALSE(refused.home) << other;
    EXPECT_NE(refused.error.find("TOBRIX_HOME names " + at(other)), std::string::npos)
        << refused.error;
  }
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
  ASSERT_EQ(makeProgramHome(home), "");
  ASSERT_EQ(claimIndexFiles(home, at("cat")), "");
  EXPECT_EQ(slurp(root_ / "home/tobrix" / kCatalogueNote),
            "catalogue " + at("cat") + "\n" + catalogueIdentity(at("cat")));
  touch(root_ / "home/tobrix/NAME.NTX");
  touch(root_ / "home/tobrix/type.ntx");
  touch(root_ / "home/tobrix/DEFAULT.MEM");
  // The same catalogue again: its index files stay.
  ASSERT_EQ(claimIndexFiles(home, at("cat")), "");
  EXPECT_TRUE(fs::exists(root_ / "home/tobrix/NAME.NTX"));
  // Another catalogue: the index files go, to be built for it; the saved
  // locations stay.
  ASSERT_EQ(claimIndexFiles(home, at("other")), "");
  EXPECT_FALSE(fs::exists(root_ / "home/tobrix/NAME.NTX"));
  EXPECT_FALSE(fs::exists(root_ / "home/tobrix/type.ntx"));
  EXPECT_TRUE(fs::exists(root_ / "home/tobrix/DEFAULT.MEM"));
  EXPECT_TRUE(
      slurp(root_ / "home/tobrix" / kCatalogueNote).starts_with("catalogue " + at("other")));
  // Index files found without a note are nobody's.
  touch(root_ / "home/stray/NAME.NTX");
  ASSERT_EQ(claimIndexFiles({at("home/stray"), HomeSource::TobrixHome}, at("cat")), "");
  EXPECT_FALSE(fs::exists(root_ / "home/stray/NAME.NTX"));
  // A folder of the catalogue's own is left as it is.
  touch(root_ / "cat/NAME.NTX");
  ASSERT_EQ(makeProgramHome({at("cat"), HomeSource::CatalogueFolder}), "");
  ASSERT_EQ(claimIndexFiles({at("cat"), HomeSource::CatalogueFolder}, at("cat")), "");
  EXPECT_TRUE(fs::exists(root_ / "cat/NAME.NTX"));
  EXPECT_FALSE(fs::exists(root_ / "cat" / kCatalogueNote));
  // A TOBRIX_HOME that cannot be a folder is said so.
  touch(root_ / "afile");
  EXPECT_NE(makeProgramHome({at("afile"), HomeSource::TobrixHome}), "");
}

// A table of `records` records whose bytes from `mark` on are `fill`.
std::string tableBytes(std::uint32_t records, std::size_t size, std::size_t mark, char fill) {
  std::string bytes(size, 'r');
  bytes[0] = 0x03;
  bytes[1] = 99, bytes[2] = 3, bytes[3] = 4;
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(records >> (8 * i));
  for (std::size_t i = mark; i < size; ++i) bytes[i] = fill;
  return bytes;
}

TEST_F(ProgramHomeTest, ACatalogueIsToldByWhatItIsNotWhereItIs) {
  // One drive's folder, one folder of the user's for it: every disc put in
  // the drive comes to the same program's directory.
  const ProgramHome home{at("data/drive"), HomeSource::DataHome};
  ASSERT_EQ(makeProgramHome(home), "");
  const std::string first = tableBytes(41, 20000, 19000, 'a');
  touch(root_ / "drive/TOBRIX.DBF", first);
  touch(root_ / "drive/DBTYPES.DBF", "types");
  ASSERT_EQ(claimIndexFiles(home, at("drive")), "");
  touch(root_ / "data/drive/NAME.NTX", "first disc's");

  // The same disc again: its index files stay.
  ASSERT_EQ(claimIndexFiles(home, at("drive")), "");
  EXPECT_TRUE(fs::exists(root_ / "data/drive/NAME.NTX"));

  // Another disc of the same size and record count, only its last pages
  // differ, its table's times set back to the first one's.
  struct stat before {};
  ASSERT_EQ(::stat(at("drive/TOBRIX.DBF").c_str(), &before), 0);
  const std::string second = tableBytes(41, 20000, 19000, 'b');
  const std::string identity = catalogueIdentity(at("drive"));
  fs::remove(root_ / "drive/TOBRIX.DBF");
  touch(root_ / "drive/TOBRIX.DBF", second);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("drive/TOBRIX.DBF").c_str(), times, 0), 0);
  EXPECT_NE(catalogueIdentity(at("drive")), identity);
  ASSERT_EQ(claimIndexFiles(home, at("drive")), "");
  EXPECT_FALSE(fs::exists(root_ / "data/drive/NAME.NTX"));
  touch(root_ / "data/drive/NAME.NTX", "second disc's");

  // And back: the second disc's index files are not the first one's.
  fs::remove(root_ / "drive/TOBRIX.DBF");
  touch(root_ / "drive/TOBRIX.DBF", first);
  ASSERT_EQ(claimIndexFiles(home, at("drive")), "");
  EXPECT_FALSE(fs::exists(root_ / "data/drive/NAME.NTX"));

  // The type table is part of it.
  touch(root_ / "data/drive/DBTYPES.NTX");
  touch(root_ / "drive/DBTYPES.DBF", "other types");
  ASSERT_EQ(claimIndexFiles(home, at("drive")), "");
  EXPECT_FALSE(fs::exists(root_ / "data/drive/DBTYPES.NTX"));
}

TEST_F(ProgramHomeTest, TheProgramsOwnChangeToTheCatalogueKeepsItsIndexFiles) {
  const ProgramHome home{at("home"), HomeSource::TobrixHome};
  ASSERT_EQ(makeProgramHome(home), "");
  ASSERT_EQ(claimIndexFiles(home, at("cat")), "");
  touch(root_ / "home/NAME.NTX");
  // The start-up merge appends records to a writable catalogue.
  std::ofstream(root_ / "cat/TOBRIX.DBF", std::ios::binary | std::ios::app) << "merged records";
  ASSERT_EQ(noteCatalogueChanged(home, at("cat")), "");
  ASSERT_EQ(claimIndexFiles(home, at("cat")), "");
  EXPECT_TRUE(fs::exists(root_ / "home/NAME.NTX"));
  EXPECT_TRUE(slurp(root_ / "home" / kCatalogueNote).ends_with(catalogueIdentity(at("cat"))));
}

TEST_F(ProgramHomeTest, TheNoteIsReadAsDataAndWrittenInPlaceOfWhateverIsThere) {
  const ProgramHome home{at("home"), HomeSource::TobrixHome};
  const fs::path note = root_ / "home" / kCatalogueNote;
  const fs::path outside = root_ / "outside.txt";
  const fs::path index = root_ / "home/NAME.NTX";
  struct Case {
    const char* name;
    std::function<void()> put;  // puts it in the note's place
    bool refused;               // not a file to be replaced: said so, nothing deleted
  };
  const Case cases[] = {
      {"a link to a file outside", [&] { fs::create_symlink(outside, note); }, false},
      {"a link to this catalogue's own note",
       [&] {
         touch(root_ / "copy.txt", "catalogue " + at("cat") + "\n" + catalogueIdentity(at("cat")));
         fs::create_symlink(root_ / "copy.txt", note);
       },
       false},
      {"a huge file", [&] { fs::resize_file((touch(note), note), 3ULL << 30); }, false},
      {"a folder", [&] { fs::create_directories(note / "inside"); }, true},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(note.c_str(), 0644), 0); }, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "home");
    touch(outside, "the user's own");
    ASSERT_EQ(makeProgramHome(home), "");
    touch(index, "whose?");
    c.put();
    const std::string trouble = claimIndexFiles(home, at("cat"));
    EXPECT_EQ(slurp(outside), "the user's own") << c.name;
    if (c.refused) {
      EXPECT_NE(trouble.find(note.string()), std::string::npos) << c.name << ": " << trouble;
      EXPECT_TRUE(fs::exists(index)) << c.name;
      continue;
    }
    ASSERT_EQ(trouble, "") << c.name;
    // Never taken for a note, whatever it says: the index files are built anew.
    EXPECT_FALSE(fs::exists(index)) << c.name;
    EXPECT_FALSE(fs::is_symlink(note)) << c.name;
    ASSERT_TRUE(fs::is_regular_file(note)) << c.name;
    EXPECT_LT(fs::file_size(note), kCatalogueNoteLimit) << c.name;
    EXPECT_EQ(slurp(note), "catalogue " + at("cat") + "\n" + catalogueIdentity(at("cat")))
        << c.name;
  }
}

TEST_F(ProgramHomeTest, TheDataHomeFolderIsTheUsersOwn) {
  const std::string folder = at("data/tobrix/") + dataHomeName(at("ro"));
  ASSERT_EQ(makeProgramHome({folder, HomeSource::DataHome}), "");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tobrix::host
