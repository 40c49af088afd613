#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/recording_terminal.h"
#include "host/dos_file_system.h"
#include "reports/creport.h"
#include "reports/ecnparse.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/error_screen.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/runtime_state.h"
#include "runtime/screen/screen.h"
#include "runtime/table/io/file.h"
#include "runtime/table/table_fixture.h"
#include "runtime/table/threads/helper_thread.h"
#include "runtime/terminals/headless_terminal.h"
#include "support/out_of_room.h"
#include "support/screen_variables.h"

namespace tobrix {
namespace {

using table::FieldList;
using table::WorkArea;
using table::Workspace;

// Row 5 of every screen shown: where the reports put their messages and
// progress dots.
std::vector<std::string> rows5(const RecordingTerminal& shown) {
  std::vector<std::string> rows;
  for (const ScreenImage& shot : shown.shots) rows.push_back(imageLine(shot, 5));
  return rows;
}

std::string words(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (!text.empty()) text += ' ';
    text += (i < 10 ? "ww0" : "ww") + std::to_string(i);
  }
  return text;
}

// The reports run in the catalogue's folder, on a small catalogue holding
// the cases the layouts care about, with the menu driven by scripted keys.
class ReportsTest : public table::testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    enterDirectory();
    const FieldList fields = {field("NAME", 'C', 10),   field("CATNAME", 'C', 8),
                              field("RELDATE", 'D', 8), field("TYPE", 'C', 12),
                              field("FEE", 'N', 6, 2),  field("DESCRIPTIO", 'M', 10),
                              field("ADVERT", 'M', 10), field("DISKNUM", 'N', 3)};
    const std::string run = "Short start, " + std::string(70, 'x') + " tail end.";
    makeTable("TOBRIX", fields,
              {
                  {"ALPHA", "ALPHA", "19960402", "UTILITIES", "12.50",
                   "Maps your disk and shows the size of each dir.", "Advert text", "2"},
                  {"BLANKCAT", "", "19950101", "UTILITIES", "0.00", "Has no archive.", "", "1"},
                  {"NOARCH", "", "19950101", "EDUCATION", "0.00",
                   "Teaches the times tables up to twelve.", "", "3"},
                  {"GAMMA", "GAMMA12", "", "GAMES", "0.00",
                   "A space trading game for one to four players.", "", "1"},
                  {"ZERO", "ZERO", "19970305", "GAMES", "0.00", "Not in the library.", "", "0"},
                  {"LONGONE", "LONGONE", "19940101", "BUSINESS", "29.95", words(1, 72), "", "1"},
                  {"RUNON", "RUNON", "19930615", "BUSINESS", "5.00", run, "", "2"},
                  {"EIGHTCHR", "EIGHTCHR", "19960229", "BUSINESS", "0.00", "", "", "4"},
              });
    resetRuntimeState();
    testing::declareScreenVariables();
    shown_ = &useRecordingTerminal();
  }
  void TearDown() override {
    resetRuntimeState();
    TableTest::TearDown();
  }

  WorkArea& openCatalogue() {
    Workspace::instance().select(1);
    return Workspace::instance().use("TOBRIX", "KORVEN");
  }

  // CREPORT on the catalogue with the keys given; Esc at the end leaves it.
  void runMenu(std::string_view keys) {
    openCatalogue();
    shown_->queueText(keys);
    shown_->queueKeys({27});
    CREPORT();
    EXPECT_EQ(shown_->keysLeft(), 0u);
  }

  static std::string expected(const std::string& name) {
    return readFile(std::string(TOBRIX_SOURCE_DIR) + "/tests/reports/expected/" + name);
  }
  std::string written(const std::string& name) const { return readFile(path(name)); }

  RecordingTerminal* shown_ = nullptr;
};

TEST_F(ReportsTest, ListingByTypeIsWrittenByteForByte) {
  runMenu("1");
  EXPECT_EQ(written("TYPELIST.TXT"), expected("TYPELIST.TXT"));
  EXPECT_TRUE(std::filesystem::exists(path("TEMP.NTX")));
  // One dot per group with a product that has an archive: EDUCATION has
  // none, so three.
  std::vector<std::string> dots;
  for (const std::string& r : rows5(*shown_)) {
    if (r.find("Writing report to file \"Typelist.txt\"") != std::string::npos) dots.push_back(r);
  }
  ASSERT_FALSE(dots.empty());
  EXPECT_EQ(dots.back().substr(0, 47), "     Writing report to file \"Typelist.txt\"...  ");
  EXPECT_FALSE(lineOutput().hasAlternateFile());
  EXPECT_TRUE(lineOutput().console());
  EXPECT_FALSE(lineOutput().alternate());
}

TEST_F(ReportsTest, ListingByDiskNumberStartsAtDiskOneWhateverTheAnswer) {
  for (const char* answer : {"L", "A"}) {
    runMenu(std::string("2") + answer);
    EXPECT_EQ(written("DISKLIST.TXT"), expected("DISKLIST.TXT")) << answer;
    EXPECT_FALSE(Workspace::instance().current().indexed());
    EXPECT_EQ(Workspace::instance().current().filterText(), "");
  }
}

TEST_F(ReportsTest, ListingByDiskNumberWithoutDiskOneHoldsOnlyTheEndByte) {
  makeTable("TOBRIX",
            {field("CATNAME", 'C', 8), field("DESCRIPTIO", 'M', 10), field("DISKNUM", 'N', 3)},
            {{"ONE", "on disk 2", "2"}, {"TWO", "not in the library", "0"}});
  runMenu("2A");
  EXPECT_EQ(written("DISKLIST.TXT"), "\x1A");
}

// Groups change when a type does not begin with the one before, and the
// first is compared with "ZZZZZZZ": a type that begins with it opens none.
TEST_F(ReportsTest, FirstTypeBeginningWithTheStartMarkGetsNoBanner) {
  makeTable("TOBRIX",
            {field("CATNAME", 'C', 8), field("RELDATE", 'D', 8), field("TYPE", 'C', 10),
             field("DESCRIPTIO", 'M', 10), field("DISKNUM", 'N', 3)},
            {{"LAST", "19990101", "ZZZZZZZZ", "Sorts last.", "1"}});
  runMenu("1");
  const std::string text = written("TYPELIST.TXT");
  EXPECT_EQ(text.substr(text.find("0101\r\n") + 6),
            "LAST.ZIP      01/01/99    1    Sorts last.\x1A");
}

// Dates and disk numbers are copied when they are stored as they are
// written and read otherwise: a date that is no real date is blank, a disk
// number is its value at three places.
TEST_F(ReportsTest, EntryLinesShowStoredDatesAndDiskNumbersByTheirValues) {
  struct Case {
    const char* reldate;
    const char* disknum;
    const char* columns15to27;
  };
  const std::vector<Case> cases = {
      {"19960402", "  2", "04/02/96    2"}, {"        ", "  1", "  /  /      1"},
      {"19990230", "007", "  /  /      7"}, {"1999 402", "1 2", "  /  /     12"},
      {"00010101", " -0", "01/01/01    0"}, {"99991231", "999", "12/31/99  999"},
      {"2000010A", " +3", "  /  /      3"}, {"20000101", "   ", "01/01/00    0"},
  };
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    rows.push_back({"A" + std::to_string(i), cases[i].reldate, "T", "", cases[i].disknum});
  }
  makeTable("TOBRIX",
            {field("CATNAME", 'C', 8), field("RELDATE", 'D', 8), field("TYPE", 'C', 10),
             field("DESCRIPTIO", 'M', 10), field("DISKNUM", 'N', 3)},
            rows);
  runMenu("1");
  const std::string text = written("TYPELIST.TXT");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::size_t at = text.find("\r\nA" + std::to_string(i) + ".ZIP");
    ASSERT_NE(at, std::string::npos) << i;
    EXPECT_EQ(text.substr(at + 2 + 14, 13), cases[i].columns15to27) << cases[i].reldate;
  }
}

// The exports follow the order choice 1 left behind, or record order on a
// fresh visit; L leaves out disk 0, and Esc at the question answers L.
TEST_F(ReportsTest, ExportsFollowTheOrderAndTheLibraryAnswer) {
  runMenu("14L");
  EXPECT_EQ(written("DATABASE.DEL"), expected("TYPE_ORDER_L.DEL"));

  runMenu("12A3A");
  EXPECT_EQ(written("DATABASE.COL"), expected("RECORD_ORDER_A.COL"));

  openCatalogue();
  shown_->queueText("3");
  shown_->queueKeys({27, 27});
  CREPORT();
  EXPECT_EQ(written("DATABASE.COL"), expected("RECORD_ORDER_L.COL"));

  // A refused answer, then L: the question takes it at once, and the Enter
  // after it is the menu's, which it leaves.
  writeFile(path("DATABASE.COL"), "old");
  openCatalogue();
  shown_->queueText("3xl");
  shown_->queueKeys({13});
  CREPORT();
  EXPECT_EQ(shown_->keysLeft(), 0u);
  EXPECT_EQ(written("DATABASE.COL"), expected("RECORD_ORDER_L.COL"));
}

TEST_F(ReportsTest, NothingToExportGivesAnEmptyFile) {
  makeTable("TOBRIX", {field("CATNAME", 'C', 8), field("DISKNUM", 'N', 3)}, {{"NONE", "0"}});
  writeFile(path("DATABASE.DEL"), "old");
  runMenu("4L");
  EXPECT_EQ(written("DATABASE.DEL"), "");
}

TEST_F(ReportsTest, ReadmeMissingIsReportedAndPresentIsPrinted) {
  for (const char* choice : {"5", "6"}) {
    openCatalogue();
    shown_->queueText(std::string(choice) + "z");
    shown_->queueKeys({27});
    CREPORT();
    const std::vector<std::string> shown = rows5(*shown_);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& r) {
      return r.starts_with("     Sorry, can't find the README file. Press any key to continue.");
    })) << choice;
  }

  writeFile(path("README"), "Read me first.\r\n\x1A");
  ::setenv("TOBRIX_PRINTER", ("tee " + path("printed")).c_str(), 1);
  runMenu("5");
  ::unsetenv("TOBRIX_PRINTER");
  EXPECT_EQ(written("printed"), "Read me first.\n");
}

TEST_F(ReportsTest, MenuIsFramedAndEscOrRLeaves) {
  for (int leave : {27, int{'R'}, int{'r'}}) {
    openCatalogue();
    shown_->queueKeys({leave});
    CREPORT();
    EXPECT_EQ(shown_->keysLeft(), 0u);
  }
  openCatalogue();
  shown_->queueKeys({'x', 27});
  CREPORT();
  const std::vector<std::string> menu = {
      "║            Tobrix Products Directory Reports and Conversion Menu",
      "╠═",
      "║",
      "║",
      "║",
      "║          1  Files, dates, disk#s, and descriptions by type",
      "║          2  Files by disk number",
      "║          3  Convert to columnar, flat file ASCII form of database",
      "║          4  Convert to delimited ASCII form of database",
      "║          5  Print \"README\" file for instructions on this directory",
      "║          6  Read \"README\" file for instructions on this directory",
      "║",
      "║          R  Return (to previous menu)",
      "║",
      "║    Enter selection: X",
  };
  // The last screen shown is the menu waiting with X in the field; the
  // screen is cleared only afterwards.
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(shown_->line(static_cast<int>(i) + 1).substr(0, menu[i].size()), menu[i]) << i;
  }
  EXPECT_EQ(screen().rowText(1, 0, 80), std::string(80, ' '));
}

// Choice 5 hands README to the print command as UTF-8 with line feeds; a
// print command that fails says why until a key, and the menu goes on.
TEST_F(ReportsTest, ReadmeIsPrintedAsUtf8OrTheMenuSaysWhyNot) {
  writeFile(path("README"), "Caf\x82 m\x84rz\r\nline 2\r\n\x1a");
  const std::string printed = path("printed.txt");
  ::setenv("TOBRIX_PRINTER", ("cat > '" + printed + "'").c_str(), 1);
  runMenu("5");
  EXPECT_EQ(readFile(printed), "Caf\u00e9 m\u00e4rz\nline 2\n");

  ::setenv("TOBRIX_PRINTER", "echo 'no queue office' >&2; exit 2", 1);
  openCatalogue();
  shown_->queueText("5x");
  shown_->queueKeys({27});
  CREPORT();
  ::unsetenv("TOBRIX_PRINTER");
  EXPECT_EQ(shown_->keysLeft(), 0u);
  std::size_t box = 0;
  for (std::size_t i = 0; i < shown_->shots.size(); ++i) {
    for (int row = 1; row < 24; ++row) {
      if (imageLine(shown_->shots[i], row).find("Press any key to continue.") != std::string::npos)
        box = i;
    }
  }
  ASSERT_GT(box, 0u);
  std::string text;
  for (int row = 0; row < 25; ++row) text += imageLine(shown_->shots[box], row) + "\n";
  EXPECT_NE(text.find("Nothing was printed: the print command in TOBRIX_PRINTER"),
            std::string::npos) << text;
  EXPECT_NE(text.find("failed (exit status 2)."), std::string::npos) << text;
  EXPECT_NE(text.find("no queue office"), std::string::npos) << text;
  // After the key, the menu again, waiting for a selection.
  ASSERT_GT(shown_->shots.size(), box + 1);
  EXPECT_NE(imageLine(shown_->shots[box + 1], 15).find("Enter selection:"), std::string::npos);
}

// After a listing or an export the menu says where the file went, as the
// host names it, shortened in the middle when the folder is deep, until the
// next selection.
TEST_F(ReportsTest, TheMenuSaysWhereAListingOrExportWasWritten) {
  const std::string top = dir_;
  const std::string deep = top + "/" + std::string(30, 'a') + "/" + std::string(30, 'b') + "/cat";
  const struct {
    std::string folder;
    const char* keys;
    const char* file;
  } cases[] = {{top, "1", "TYPELIST.TXT"},
               {top, "2A", "DISKLIST.TXT"},
               {top, "13A", "DATABASE.COL"},
               {top, "4L", "DATABASE.DEL"},
               {deep, "1", "TYPELIST.TXT"}};
  for (const auto& c : cases) {
    if (c.folder != dir_) {
      Workspace::instance().closeAll();
      std::filesystem::create_directories(c.folder);
      for (const char* name : {"TOBRIX.DBF", "TOBRIX.DBT"})
        std::filesystem::copy_file(path(name), c.folder + "/" + name);
      dir_ = c.folder;
      std::filesystem::current_path(dir_);
      host::DosFileSystem::instance().reload();
    }
    runMenu(c.keys);
    // The last menu shown, waiting for the Esc that leaves.
    const std::string notice = shown_->line(17);
    const std::string full = "Written to " + dir_ + "/" + c.file;
    if (full.size() <= 73) {
      EXPECT_EQ(notice, "║    " + full + std::string(74 - full.size(), ' ') + "║") << c.keys;
    } else {
      ASSERT_TRUE(notice.starts_with("║    ") && notice.ends_with("║")) << notice;
      std::string shown = notice.substr(std::string("║    ").size());
      shown.resize(shown.find_last_not_of(" ║") + 1);
      EXPECT_TRUE(shown.starts_with("Written to " + top.substr(0, top.find('/', 1)) + "/.../"))
          << notice;
      EXPECT_TRUE(shown.ends_with("/cat/" + std::string(c.file))) << notice;
      EXPECT_LE(shown.size(), 73u) << notice;
    }
  }
  // Gone at the next selection: the menu after choice 6 says nothing.
  runMenu("1" "6x");
  EXPECT_EQ(shown_->line(17), "║" + std::string(78, ' ') + "║");
  dir_ = top;
}

// The files the reports write, each with the menu keys that write it; the
// exports run after the listing by type, so that TEMP.NTX is open then too.
struct ReportOutput {
  const char* name;
  const char* keys;
};
constexpr ReportOutput kReportOutputs[] = {{"TYPELIST.TXT", "1"},
                                           {"DISKLIST.TXT", "2A"},
                                           {"DATABASE.COL", "13A"},
                                           {"DATABASE.DEL", "14A"}};

class ReportOutputTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    char pattern[] = "/tmp/tobrix-outside-XXXXXX";
    outside_ = ::mkdtemp(pattern);
    writeFile(outside_ + "/mine.txt", "someone else's file");
  }
  void TearDown() override {
    resetLineOutput();
    std::filesystem::remove_all(outside_);
    ReportsTest::TearDown();
  }
  static void resetLineOutput() {
    try {
      lineOutput().closeAlternateFile();
    } catch (...) {
    }
    lineOutput().setAlternate(false);
    lineOutput().setConsole(true);
  }

  // Every file of the catalogue folder and the one outside, but `except`.
  std::map<std::string, std::string> snapshot(const std::string& except) const {
    std::map<std::string, std::string> files{{"outside", readFile(outside_ + "/mine.txt")}};
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != except) files[name] = entry.is_regular_file() ? readFile(entry.path()) : "?";
    }
    return files;
  }

  // CREPORT with the keys and then Esc; false when it ended the program.
  bool runUntilEnd(std::string_view keys) {
    Workspace::instance().closeAll();
    getList().clear();
    keyboard().flush();
    resetLineOutput();
    openCatalogue();
    shown_->queueText(keys);
    shown_->queueKeys({27});
    try {
      CREPORT();
    } catch (const ProgramEnd&) {
      while (shown_->keysLeft() > 0) keyboard().waitKey();  // the keys it did not read
      return false;
    }
    return true;
  }

  std::string outside_;
};

// A planted link or hard link never leads a report's output into the
// catalogue or a file outside: it is the open table, memo or index, refused
// with the open error, or else a new file in the link's place.
TEST_F(ReportOutputTest, LinksInAnOutputsPlaceAreRefusedOrReplaced) {
  runMenu("1");  // TEMP.NTX and the listing exist from here on
  struct Plant {
    const char* what;
    std::function<void(const std::string&)> make;
    bool refused;
  };
  const Plant plants[] = {
      {"link to TOBRIX.DBF",
       [&](const std::string& p) { std::filesystem::create_symlink(path("TOBRIX.DBF"), p); }, true},
      {"link to TOBRIX.DBT",
       [&](const std::string& p) { std::filesystem::create_symlink("TOBRIX.DBT", p); }, true},
      {"link to the open TEMP.NTX",
       [&](const std::string& p) { std::filesystem::create_symlink("TEMP.NTX", p); }, true},
      {"hard link to TOBRIX.DBT",
       [&](const std::string& p) { std::filesystem::create_hard_link(path("TOBRIX.DBT"), p); },
       true},
      {"link to a file outside",
       [&](const std::string& p) { std::filesystem::create_symlink(outside_ + "/mine.txt", p); },
       false},
      {"dangling link",
       [&](const std::string& p) { std::filesystem::create_symlink(outside_ + "/new.txt", p); },
       false},
  };
  for (const ReportOutput& output : kReportOutputs) {
    ASSERT_TRUE(runUntilEnd(output.keys)) << output.name;
    const std::string wanted = written(output.name);
    for (const Plant& plant : plants) {
      const std::string at = path(output.name);
      std::filesystem::remove(at);
      plant.make(at);
      const auto before = snapshot(output.name);
      prompted_.clear();
      EXPECT_EQ(runUntilEnd(output.keys), !plant.refused) << output.name << ", " << plant.what;
      EXPECT_EQ(snapshot(output.name), before) << output.name << ", " << plant.what;
      EXPECT_FALSE(std::filesystem::exists(outside_ + "/new.txt"));
      if (plant.refused) {
        EXPECT_EQ(prompted_, std::string("open error ") + output.name + " (16)")
            << output.name << ", " << plant.what;
      } else {
        EXPECT_FALSE(std::filesystem::is_symlink(at)) << output.name << ", " << plant.what;
        EXPECT_EQ(written(output.name), wanted) << output.name << ", " << plant.what;
      }
    }
  }
}

// A catalogue whose listings and exports are far larger than the room left,
// so that many writes meet the full disk, not only the last.
class FullDiskTest : public ReportOutputTest {
 protected:
  void SetUp() override {
    ReportOutputTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 5000; ++i) {
      const std::string n = std::to_string(10000 + i);
      rows.push_back({"P" + n, "C" + n, "19960402", "UTILITIES", "1.00",
                      "Description " + n + " of a product, forty-odd", "", "1", "Vendor " + n});
    }
    makeTable("TOBRIX",
              {field("NAME", 'C', 10), field("CATNAME", 'C', 8), field("RELDATE", 'D', 8),
               field("TYPE", 'C', 12), field("FEE", 'N', 6, 2), field("DESCRIPTIO", 'M', 10),
               field("ADVERT", 'M', 10), field("DISKNUM", 'N', 3), field("VENDOR", 'C', 60)},
              rows);
  }
  void TearDown() override {
    if (mounted_) {
      Workspace::instance().closeAll();
      std::filesystem::current_path("/");
      testing::unmountTmpfs(dir_);
    }
    ReportOutputTest::TearDown();
  }

  // Moves the catalogue folder onto a tmpfs; false where none can be mounted.
  bool onTmpfs() {
    std::map<std::string, std::string> files;
    std::size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      files[entry.path().filename().string()] = readFile(entry.path());
      bytes += entry.file_size();
    }
    std::filesystem::current_path("/");
    if (!testing::mountTmpfs(dir_, 2 * bytes + (1 << 20))) {
      std::filesystem::current_path(dir_);
      return false;
    }
    mounted_ = true;
    std::filesystem::current_path(dir_);
    host::DosFileSystem::instance().reload();
    for (const auto& [name, bytes] : files) writeFile(path(name), bytes);
    return true;
  }
  // Leaves `spare` bytes free on the tmpfs.
  void leaveRoom(std::size_t spare) {
    std::size_t pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      pages += (entry.file_size() + 4095) / 4096;
    }
    const std::string options = "size=" + std::to_string(pages * 4096 + spare);
    ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT, options.c_str()), 0);
  }

  bool mounted_ = false;
};

// One question per listing or export however many writes fail. Y writes
// again: with room made meanwhile the file goes on and comes out whole; with
// the disk still full it ends as after N, the old file as it was and the
// menu saying the file was not written.
TEST_F(FullDiskTest, OneQuestionThenTheWholeFileOrTheOldOneAndAWordOnTheMenu) {
  constexpr ReportOutput kOutputs[] = {{"TYPELIST.TXT", "1"},
                                       {"DISKLIST.TXT", "2A"},
                                       {"DATABASE.COL", "3A"},
                                       {"DATABASE.DEL", "4A"}};
  constexpr std::size_t kRoom = 16 * 1024;  // what fits of an output
  std::map<std::string, std::string> whole;
  std::map<std::string, std::size_t> index;  // the TEMP.NTX it builds first
  for (const ReportOutput& output : kOutputs) {
    std::filesystem::remove(path("TEMP.NTX"));
    ASSERT_TRUE(runUntilEnd(output.keys));
    whole[output.name] = written(output.name);
    index[output.name] = std::filesystem::exists(path("TEMP.NTX"))
                             ? std::filesystem::file_size(path("TEMP.NTX"))
                             : 0;
    ASSERT_GT(whole[output.name].size(), index[output.name] + kRoom + 2 * 65536) << output.name;
  }
  for (const ReportOutput& output : kOutputs) writeFile(path(output.name), "the old file");
  std::filesystem::remove(path("TEMP.NTX"));
  for (const bool tmpfs : {false, true}) {
    if (tmpfs && !onTmpfs()) {
      std::cout << "no tmpfs here: the disk fills by a file size limit only\n";
      break;
    }
    struct Answer {
      const char* what;
      bool goOn;
      bool roomMade;
    };
    for (const ReportOutput& output : kOutputs) {
      for (const Answer answer :
           {Answer{", N", false, false}, Answer{", Y, still full", true, false},
            Answer{", Y, room made", true, true}}) {
        const bool goOn = answer.goOn;
        const std::string what =
            std::string(output.name) + (tmpfs ? " on tmpfs" : " limited") + answer.what;
        Workspace::instance().closeAll();  // nothing held open takes room unseen
        std::filesystem::remove(path("TEMP.NTX"));
        std::vector<std::string> asked;
        // The listing's TEMP.NTX fits; the file it writes does not.
        std::optional<testing::FileSizeLimit> limit;
        ErrorPrompts prompts = errorPrompts();
        prompts.diskFullGoOn = [&](const RuntimeError& e) {
          asked.push_back(e.message());
          if (answer.roomMade) {
            if (tmpfs) leaveRoom(std::size_t{64} << 20);
            limit.reset();
          }
          return goOn;
        };
        setErrorPrompts(prompts);
        const auto before = snapshot(output.name);
        if (tmpfs) {
          leaveRoom(index[output.name] + kRoom);
        } else {
          limit.emplace(index[output.name] + kRoom);
        }
        EXPECT_TRUE(runUntilEnd(output.keys)) << what;
        limit.reset();
        if (tmpfs) leaveRoom(1 << 20);
        ASSERT_EQ(asked.size(), 1u) << what;
        EXPECT_NE(asked[0].find(", disk full"), std::string::npos) << what;
        auto after = snapshot(output.name);
        after.erase("TEMP.NTX");
        auto wanted = before;
        wanted.erase("TEMP.NTX");
        EXPECT_EQ(after, wanted) << what;  // and no temporary left beside them
        const std::string menuLine = shown_->line(17);
        const std::string reason = tmpfs ? "No space left on device." : "File too large.";
        if (answer.roomMade) {
          EXPECT_TRUE(written(output.name) == whole[output.name]) << what;
          EXPECT_TRUE(menuLine.starts_with("║    Written to ")) << what << ": " << menuLine;
        } else {
          EXPECT_EQ(written(output.name), "the old file") << what;
          EXPECT_NE(menuLine.find(std::string(output.name) + " was not written: " + reason),
                    std::string::npos)
              << what << ": " << menuLine;
        }
        EXPECT_TRUE(menuLine.ends_with("║")) << what;
        writeFile(path(output.name), "the old file");
      }
    }
  }
}

// A catalogue large enough that a listing reads its table and memo file in
// many pieces, run as the program runs (runProgram): a read error is shown
// with its Retry prompt wherever it falls.
class ReadFaultTest : public ReportOutputTest {
 protected:
  void SetUp() override {
    ReportOutputTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 20000; ++i) {
      const std::string n = std::to_string(10000 + i);
      rows.push_back({"P" + n, "C" + n, "19960402", i % 3 ? "UTILITIES" : "GAMES", "1.00",
                      "Description " + n + " of a product, " + std::string(i % 200, 'd'), "",
                      std::to_string(i % 5)});
    }
    makeTable("TOBRIX",
              {field("NAME", 'C', 10), field("CATNAME", 'C', 8), field("RELDATE", 'D', 8),
               field("TYPE", 'C', 12), field("FEE", 'N', 6, 2), field("DESCRIPTIO", 'M', 10),
               field("ADVERT", 'M', 10), field("DISKNUM", 'N', 3)},
              rows);
  }
  void TearDown() override {
    table::setReadFault(nullptr);
    table::setHelperThreadsUnavailable(false);
    ReportOutputTest::TearDown();
  }

  // The program on the catalogue: the menu keys, then `answers` for any
  // question; the exit status. `fault` is in force from the menu on.
  int run(std::string_view keys, std::string_view answers, table::ReadFault fault = nullptr) {
    Workspace::instance().closeAll();
    resetLineOutput();
    auto terminal = std::make_unique<RecordingTerminal>();
    RecordingTerminal& shown = *terminal;
    shown.queueText(keys);
    shown.queueText(answers);
    shown.queueKeys({27});
    const int status = runProgram(
        [&] {
          openCatalogue();
          table::setReadFault(std::move(fault));
          CREPORT();
        },
        std::move(terminal));
    table::setReadFault(nullptr);
    row0_.clear();
    for (const ScreenImage& shot : shown.shots) {
      const std::string row = imageLine(shot, 0);
      if (row.find("Retry?") != std::string::npos) row0_ = row;
    }
    return status;
  }
  // A fault at the `nth` read of the file `name` from the moment it is set.
  static table::ReadFault at(std::string name, int nth, std::function<int()> fault) {
    auto count = std::make_shared<std::atomic<int>>(0);
    return [=](const std::string& file, std::uint64_t) {
      return file == name && ++*count == nth ? fault() : 0;
    };
  }

  std::string row0_;  // the last Retry prompt shown
};

// EIO at a spread of the reads of the table and the memo file, or the memo
// file cut to half its length by another program: the read error naming
// the file and the cause, and N leaves every file as it was (no listing
// that looks finished, no temporary); Y after a passing failure gives the
// listing whole. With no helper thread to be had, the same listings.
TEST_F(ReadFaultTest, AReadErrorIsShownAndNothingBuiltFromItIsPutInPlace) {
  std::map<std::string, std::string> whole;
  for (const ReportOutput& output : kReportOutputs) {
    ASSERT_EQ(run(output.keys, ""), 0) << output.name;
    whole[output.name] = written(output.name);
  }
  const std::string cleanIndex = written("TEMP.NTX");
  table::setHelperThreadsUnavailable(true);
  for (const ReportOutput& output : kReportOutputs) {
    ASSERT_EQ(run(output.keys, ""), 0) << output.name;
    EXPECT_EQ(written(output.name), whole[output.name]) << output.name << " without threads";
  }
  table::setHelperThreadsUnavailable(false);

  const std::string dbt = path("TOBRIX.DBT");
  const auto size = std::filesystem::file_size(dbt);
  const std::string memos = readFile(dbt);
  struct Fault {
    const char* file;
    int nth;
    bool cut;  // else EIO
  };
  const Fault faults[] = {{"TOBRIX.DBF", 1, false}, {"TOBRIX.DBF", 3, false},
                          {"TOBRIX.DBT", 1, false}, {"TOBRIX.DBT", 4, false},
                          {"TOBRIX.DBT", 9, false}, {"TOBRIX.DBT", 2, true},
                          {"TOBRIX.DBT", 8, true}};
  for (const ReportOutput& output : {kReportOutputs[0], kReportOutputs[1]}) {
    for (const Fault& f : faults) {
      for (const bool retry : {false, true}) {
        if (retry && f.cut) continue;
        const std::string what = std::string(output.name) + ", " + f.file + " read " +
                                 std::to_string(f.nth) + (f.cut ? " cut" : " EIO") +
                                 (retry ? ", Y" : ", N");
        writeFile(path(output.name), "the old file");
        writeFile(path("TEMP.NTX"), "the old index");
        const auto before = snapshot("");
        const int status = run(output.keys, retry ? "Y" : "N", at(f.file, f.nth, [&] {
                                 if (!f.cut) return EIO;
                                 std::filesystem::resize_file(dbt, size / 2);
                                 return 0;
                               }));
        const std::string cause = f.cut ? "61" : "5";
        EXPECT_NE(row0_.find(std::string("read error ") + f.file + " (" + cause + ")"),
                  std::string::npos)
            << what << ": " << row0_;
        if (retry) {
          EXPECT_EQ(status, 0) << what;
          EXPECT_EQ(written(output.name), whole[output.name]) << what;
        } else {
          EXPECT_EQ(status, 1) << what;
          auto after = snapshot("");
          if (f.cut) after["TOBRIX.DBT"] = memos;
          // The listing's own index is made before the listing: whole, or as it was.
          if (after["TEMP.NTX"] == cleanIndex) after["TEMP.NTX"] = "the old index";
          EXPECT_EQ(after, before) << what;  // and no temporary beside them
        }
        writeFile(dbt, memos);
      }
    }
  }
}

// A listing's own index that does not fit: Y writes it again, and the
// listing goes on when room was made meanwhile; with the disk still full the
// program ends as N ends it, asked once, never led on to the index's
// absence. N ends it too.
TEST_F(FullDiskTest, TheListingsIndexOnAFullDiskIsWrittenAgainOnYOrEndsTheProgram) {
  ASSERT_TRUE(runUntilEnd("1"));
  const std::string whole = written("TYPELIST.TXT");
  const std::size_t indexSize = std::filesystem::file_size(path("TEMP.NTX"));
  struct Case {
    const char* what;
    bool goOn;
    bool roomMade;
  };
  const Case cases[] = {{"Y, room made", true, true},
                        {"Y, still full", true, false},
                        {"N", false, false}};
  for (const bool tmpfs : {false, true}) {
    if (tmpfs && !onTmpfs()) {
      std::cout << "no tmpfs here: the disk fills by a file size limit only\n";
      break;
    }
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (tmpfs ? " on tmpfs" : " limited");
      Workspace::instance().closeAll();
      std::filesystem::remove(path("TEMP.NTX"));
      std::filesystem::remove(path("TYPELIST.TXT"));
      std::optional<testing::FileSizeLimit> limit;
      std::vector<std::string> asked;
      int retries = 0;
      ErrorPrompts prompts = errorPrompts();
      prompts.diskFullGoOn = [&](const RuntimeError& e) {
        asked.push_back(e.message());
        if (c.roomMade) {
          if (tmpfs) leaveRoom(std::size_t{1} << 20);
          limit.reset();
        }
        return c.goOn;
      };
      prompts.retry = [&](const RuntimeError&) { return ++retries < 3; };
      setErrorPrompts(prompts);
      if (tmpfs) {
        leaveRoom(indexSize / 2);
      } else {
        limit.emplace(indexSize / 2);
      }
      bool ended = false;
      try {
        ended = !runUntilEnd("1");
      } catch (const ProgramEnd&) {
        ended = true;
      }
      limit.reset();
      if (tmpfs) leaveRoom(std::size_t{1} << 20);
      EXPECT_EQ(asked.size(), 1u) << what;
      EXPECT_EQ(retries, 0) << what;
      EXPECT_EQ(ended, !c.roomMade) << what;
      if (c.roomMade) {
        EXPECT_TRUE(written("TYPELIST.TXT") == whole) << what;
        EXPECT_EQ(std::filesystem::file_size(path("TEMP.NTX")), indexSize) << what;
      }
    }
  }
}

// ECNPARSE after the 31 characters of an entry line, as the listing calls it.
class EcnparseTest : public table::testing::TableTest {};

TEST_F(EcnparseTest, WrapsAtBreakCharactersInSixLinesAtMost) {
  const std::string ind(14, ' ');
  const std::string run63(63, 'y');
  struct Case {
    const char* what;
    std::string text;
    std::string out;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"45 fit the entry line", std::string(44, 'a') + ".", std::string(44, 'a') + "."},
      {"46 break at the last break in the first 45",
       "Maps your disk and shows the size of each dir.",
       "Maps your disk and shows the size of each \r\n" + ind + "dir."},
      {"leading blanks kept when it fits", "  two words", "  two words"},
      {"leading blanks lost when broken", "   " + words(1, 9),
       "ww01 ww02 ww03 ww04 ww05 ww06 ww07 ww08 \r\n" + ind + "ww09"},
      {"comma and blank just outside the window", std::string(44, 'c') + ", next words here",
       std::string(44, 'c') + ",\r\n" + ind + "next words here"},
      {"no break in 45, the rest fits a line", std::string(50, 'z'),
       "\r\n" + ind + std::string(50, 'z')},
      {"a run of 63 without a break stops the output",
       "Short start, " + run63 + " and more text than fits one line of the listing",
       "Short start, "},
      {"a run that fits whole after the break", "Short start, " + run63,
       "Short start, \r\n" + ind + run63},
      {"64 left for the sixth line are written whole", words(1, 70),
       words(1, 9) + " \r\n" + ind + words(10, 21) + " \r\n" + ind + words(22, 33) + " \r\n" + ind +
           words(34, 45) + " \r\n" + ind + words(46, 57) + " \r\n" + ind + words(58, 70)},
      {"a seventh line is dropped", words(1, 72),
       words(1, 9) + " \r\n" + ind + words(10, 21) + " \r\n" + ind + words(22, 33) + " \r\n" + ind +
           words(34, 45) + " \r\n" + ind + words(46, 57) + " \r\n" + ind + words(58, 69) + " "},
      {"line breaks are written as they stand", "one\r\ntwo", "one\r\ntwo"},
  };
  for (const Case& c : cases) {
    lineOutput().setAlternateFile(path("OUT.TXT"));
    lineOutput().setAlternate(true);
    lineOutput().setConsole(false);
    std::string text = c.text;
    ECNPARSE(text);
    lineOutput().setAlternate(false);
    lineOutput().closeAlternateFile();
    lineOutput().setConsole(true);
    EXPECT_EQ(readFile(path("OUT.TXT")), c.out + "\x1A") << c.what;
  }
}

}  // namespace
}  // namespace tobrix
