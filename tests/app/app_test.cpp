/*
 * Runs the catalogue program inside the test process on a headless terminal and checks what it
 * shows, writes and returns. The fixture builds a fresh disc folder for each test, and run()
 * starts the main procedure there with a scripted list of keys. A hook called at the first key
 * read lets a test look at memory variables, the current directory and the screen while the
 * program waits. A run works on process-wide state such as the current directory, the argument
 * vector and the runtime state, so several tests reset the runtime between runs and TearDown puts
 * the directory back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/korventa.h"
#include "dos/dos_functions.h"
#include "host/dos_file_system.h"
#include "info/custhelp.h"
#include "look/edition.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/mem_file.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/error_screen.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/runtime_state.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"
#include "runtime/terminals/headless_terminal.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;

// The page is called on its own, without the main procedure, so the title and colour variables are
// declared here first.
TEST(AboutTest, EveryLineFitsInsideTheFrameAndOneKeyReturns) {
  auto terminal = std::make_unique<HeadlessTerminal>();
  // setTerminal() takes the ownership, so a plain pointer is kept to read the terminal afterwards.
  HeadlessTerminal* shown = terminal.get();
  setTerminal(std::move(terminal));
  memvars().clear();
  memvars().declarePublic("TITLE") = Value::character("Tobrix Products Directory");
  memvars().declarePublic("NORM") = Value::character("w/b");
  memvars().declarePublic("HI") = Value::character("+gr/b");
  // One Escape is the whole script: no keys left at the end shows that the page waited for a key
  // and took it.
  shown->queueKeys({27});
  CUSTHELP();
  EXPECT_EQ(shown->keysLeft(), 0u);
  // line() gives UTF-8, in which the frame's corner is three bytes; rowText() below gives the
  // screen's own single bytes, so there a side of the frame is one byte, BAh.
  EXPECT_EQ(shown->line(0).substr(0, 3), "╔");
  EXPECT_NE(shown->line(0).find(" Tobrix Products Directory "), std::string::npos);
  // Text that ran too far on a row would overwrite the side at column 79, so both sides are
  // checked on rows 1 to 23.
  for (int r = 1; r < 24; ++r) {
    EXPECT_EQ(screen().rowText(r, 0, 1), "\xBA") << "row " << r;
    EXPECT_EQ(screen().rowText(r, 79, 1), "\xBA") << "row " << r;
  }
  EXPECT_EQ(screen().rowText(23, 15, 28), "Press any key to continue...");
  EXPECT_EQ(screen().rowText(6, 1, 78), std::string(78, ' '));
  EXPECT_EQ(screen().rowText(13, 1, 78), std::string(78, ' '));
  memvars().clear();
}

// A backslash that is the path's first character belongs to the result: nothing stands before it
// in \PROGRAM.EXE, and the answer is the root, not an empty text. A path with no backslash at all
// gives the root as well.
TEST(StartUpTest, ProgramDirectoryIsEverythingBeforeTheLastBackslash) {
  struct Case {
    const char* path;
    const char* directory;
  };
  for (const Case& c : {Case{"\\CAT\\SUB\\PROGRAM.EXE", "\\CAT\\SUB"}, Case{"\\PROGRAM.EXE", "\\"},
                        Case{"\\CAT\\TOBRIX", "\\CAT"},
                        // A link with a name shorter than X.EXE.
                        Case{"\\CAT\\TB", "\\CAT"}, Case{"\\X", "\\"}, Case{"", "\\"}}) {
    EXPECT_EQ(programDirectory(c.path), c.directory) << c.path;
  }
}

// A headless terminal that lets a test look at the program while it waits
// at the menu, and keeps row 5 of every screen it was shown.
class ProbeTerminal : public HeadlessTerminal {
 public:
  // Called once, at the next key read, and then dropped.
  std::function<void()> atFirstKey;
  std::vector<std::string> rows5;
  std::vector<std::string> screens;  // every screen shown, its rows joined

  // The base class takes the screen first, so that line() answers for the screen just shown. The
  // rows are joined with line breaks, which keeps a searched text from matching across two rows.
  void present(const Screen& s) override {
    HeadlessTerminal::present(s);
    rows5.push_back(line(5));
    std::string all;
    for (int r = 0; r < Screen::kRows; ++r) all += line(r) + "\n";
    screens.push_back(std::move(all));
  }
  std::optional<KeyEvent> readKey(int timeoutMs) override {
    if (atFirstKey) {
      // The hook is taken out and cleared before it is called, so a key read from inside it would
      // not start it again. A moved-from std::function may still hold something, hence the
      // explicit nullptr.
      auto probe = std::move(atFirstKey);
      atFirstKey = nullptr;
      probe();
    }
    return HeadlessTerminal::readKey(timeoutMs);
  }
};

// A catalogue folder made from the sample disc's tables, and a run of the
// main procedure in it with scripted keys.
class KorventaTest : public ::testing::Test {
 protected:
  // The folder's name has the process number and the test's name in it, so tests running side by
  // side do not share one; whatever an earlier process of the same number left there is removed
  // first.
  void SetUp() override {
    original_ = fs::current_path();
    root_ = fs::temp_directory_path() /
            ("tobrix-app-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    disc_ = root_ / "disc";
    fs::create_directories(disc_);
    for (const char* f : {"TOBRIX.DBF", "TOBRIX.DBT", "DBTYPES.DBF"}) {
      fs::copy_file(fs::path(TOBRIX_SOURCE_DIR) / "sample" / f, disc_ / f);
    }
    resetRuntimeState();
  }
  // The directory is changed back before the folder is deleted, because a run may have left the
  // process inside it.
  void TearDown() override {
    fs::current_path(original_);
    host::DosFileSystem::instance().reload();
    resetRuntimeState();
    fs::remove_all(root_);
  }

  // Runs the program as if started as `program` from `startIn`; returns its
  // exit status.
  int run(const fs::path& startIn, const fs::path& program, std::optional<std::string> word,
          std::initializer_list<int> keys, bool colours = true) {
    // The host directory is set before the DOS file system is reloaded, so that the reload meets
    // the new directory. A test that wants other drives sets TOBRIX_DRIVES before it calls run().
    fs::current_path(startIn);
    host::DosFileSystem::instance().reload();
    const std::string argv0 = program.string();
    // The pointers lead into argv0 and word, which both live until the run is over.
    std::vector<const char*> argv{argv0.c_str()};
    if (word) argv.push_back(word->c_str());
    dos::setArgumentVector(static_cast<int>(argv.size()), argv.data());
    auto terminal = std::make_unique<ProbeTerminal>();
    // Every run makes a new terminal and points probe at it, so what a test wants from one run
    // must be read before the next.
    probe = terminal.get();
    probe->setColours(colours);
    // The hook is copied, not moved, so it also serves later runs until a test sets another. It
    // usually captures a test's local variables by reference, and these must still exist at each
    // run.
    probe->atFirstKey = atMenu;
    probe->queueKeys(keys);
    // Queued behind the scripted keys, so the interrupt arrives at the screen those keys lead to.
    if (interruptAfterKeys) probe->queueInterrupt();
    return runProgram([&] { KORVENTA(word); }, std::move(terminal));
  }

  // A variable that does not exist and one of another type give the same marker, which then shows
  // in the failed comparison.
  static std::string textOf(std::string_view name) {
    const Value* v = memvars().find(name);
    return v && v->isCharacter() ? v->text() : "<not character>";
  }

  fs::path original_, root_, disc_;
  ProbeTerminal* probe = nullptr;
  // Set before run(). It fires at the first key read, which is the menu unless start-up has a
  // question to ask before that.
  std::function<void()> atMenu;
  bool interruptAfterKeys = false;  // Ctrl-C once the keys are used up
};

// Mono colours come from a terminal without colours or from a word beginning with /m in either
// case, so /mono counts too. Another word such as /X is ignored and leaves the adapter to decide.
TEST_F(KorventaTest, ColourSchemeFollowsTheAdapterAndTheWord) {
  struct Case {
    bool colours;
    std::optional<std::string> word;
    const char* norm;
    const char* hi;
  };
  const Case cases[] = {
      {true, std::nullopt, "w/b", "+gr/b"}, {true, "/m", "w/n", "+wu/n"},
      {true, "/M", "w/n", "+wu/n"},         {true, "/mono", "w/n", "+wu/n"},
      {true, "/X", "w/b", "+gr/b"},         {false, std::nullopt, "w/n", "+wu/n"},
  };
  for (const Case& c : cases) {
    // Fresh and empty on each turn: if the hook never ran, the comparisons fail instead of passing
    // on the values of the case before.
    std::string norm, hi, reverse;
    atMenu = [&] {
      norm = textOf("NORM");
      hi = textOf("HI");
      reverse = textOf("REVERSE");
    };
    EXPECT_EQ(run(disc_, disc_ / "tobrix", c.word, {27}, c.colours), 0);
    EXPECT_EQ(norm, c.norm) << c.word.value_or("(none)");
    EXPECT_EQ(hi, c.hi) << c.word.value_or("(none)");
    EXPECT_EQ(reverse, "n/w");
    resetRuntimeState();
  }
}

// The current directory is noted by the hook, while the program waits, because it has changed back
// by the time run() returns.
TEST_F(KorventaTest, StartsInTheUsersFolderWorksInTheProgramsAndGoesBack) {
  // The tables are where the user starts; the index files go beside the
  // program; leaving returns to the start folder.
  const fs::path programDir = root_ / "prog";
  fs::create_directories(programDir);
  std::string workedIn, exedir, startdir;
  atMenu = [&] {
    workedIn = fs::current_path().string();
    exedir = textOf("EXEDIR");
    startdir = textOf("STARTDIR");
  };
  // Enter on the empty menu field leaves the program, with status 0.
  EXPECT_EQ(run(disc_, programDir / "tobrix", std::nullopt, {13}), 0);
  EXPECT_EQ(workedIn, programDir.string());
  // dosForm() puts a drive letter and a colon in front, which substr(2) takes off, since EXEDIR
  // and STARTDIR hold the directory without its drive. Case is levelled because DOS names do not
  // depend on it.
  EXPECT_EQ(upperAscii(exedir),
            upperAscii(host::DosFileSystem::instance().dosForm(programDir.string()).substr(2)));
  EXPECT_EQ(fs::current_path(), disc_);
  EXPECT_EQ(upperAscii(startdir),
            upperAscii(host::DosFileSystem::instance().dosForm(disc_.string()).substr(2)));
  for (const char* f : {"NAME.NTX", "TYPE.NTX", "VENDOR.NTX", "LIBNAME.NTX", "RELDATE.NTX",
                        "ADDDATE.NTX", "DBTYPES.NTX"}) {
    EXPECT_TRUE(fs::exists(programDir / f)) << f;
    EXPECT_FALSE(fs::exists(disc_ / f)) << f;
  }
}

// The program lies on a mapped drive D while the user starts on another, so there are two current
// directories to get right: the start folder comes back, and D stays in the program's folder.
TEST_F(KorventaTest, ProgramOnAnotherDriveKeepsThatDrivesDirectoryOnExit) {
  const fs::path driveD = root_ / "cdrom";
  fs::create_directories(driveD / "cat");
  ::setenv("TOBRIX_DRIVES", ("D=" + driveD.string()).c_str(), 1);
  EXPECT_EQ(run(disc_, driveD / "cat" / "tobrix", std::nullopt, {'r'}), 0);
  ::unsetenv("TOBRIX_DRIVES");
  EXPECT_EQ(fs::current_path(), disc_);
  // CURDIR gives the directory without drive or leading backslash. D is still known after the
  // variable is unset, because the drives were read during the run.
  const Value d[] = {Value::character("D")};
  EXPECT_EQ(dos::CURDIR(d).text(), "cat");
  EXPECT_TRUE(fs::exists(driveD / "cat" / "NAME.NTX"));
}

// Needs a host file system that tells upper from lower case; on one that does not, both names
// would be the same folder and the last check would fail.
TEST_F(KorventaTest, ProgramsFolderIsTheOneOfItsOwnSpellingBesideACaseVariant) {
  fs::create_directories(root_ / "cat");
  fs::create_directories(root_ / "CAT");
  std::string workedIn;
  atMenu = [&] { workedIn = fs::current_path().string(); };
  EXPECT_EQ(run(disc_, root_ / "cat" / "tobrix", std::nullopt, {27}), 0);
  EXPECT_EQ(workedIn, (root_ / "cat").string());
  EXPECT_TRUE(fs::exists(root_ / "cat" / "NAME.NTX"));
  EXPECT_FALSE(fs::exists(root_ / "CAT" / "NAME.NTX"));
}

TEST_F(KorventaTest, SavedLocationsAreFalseUntilRestored) {
  // Starts as false, so the test also fails when the hook is never reached.
  bool allFalse = false;
  atMenu = [&] {
    allFalse = true;
    for (const char* name : {"DEFZIP", "DEFZIPDRIV", "DEFWORK", "DEFZIPDIR"}) {
      const Value* v = memvars().find(name);
      allFalse = allFalse && v && v->isLogical() && !v->flag();
    }
  };
  run(disc_, disc_ / "tobrix", std::nullopt, {27});
  EXPECT_TRUE(allFalse);
  resetRuntimeState();

  // A memory file from anywhere: only the four saved locations come back,
  // and each only as a text or as false. The program's folder, the title,
  // a number where a location belongs and names nobody declares stay out.
  {
    // The variables are set inside a procedure frame of their own, which ends with the block,
    // after the file has been written.
    ProcedureFrame main("SAVER");
    memvars().assign("DEFZIP", Value::numeric(1));
    memvars().assign("DEFZIPDIR", Value::character("C:\\ZIPS"));
    memvars().assign("DEFZIPDRIV", Value::logical(false));
    memvars().assign("DEFWORK", Value::logical(true));
    memvars().assign("EXEDIR", Value::character("\\EVIL"));
    memvars().assign("TITLE", Value::numeric(7));
    memvars().assign("EXTRA", Value::numeric(7));
    saveMemory((disc_ / "DEFAULT").string());
  }
  resetRuntimeState();
  std::string defzipdir, exedir, title;
  // Starts as true, the failing value, for the case that the hook does not run.
  bool extraSeen = true;
  atMenu = [&] {
    defzipdir = textOf("DEFZIPDIR");
    exedir = textOf("EXEDIR");
    title = textOf("TITLE");
    extraSeen = memvars().find("EXTRA") != nullptr;
    allFalse = true;
    for (const char* name : {"DEFZIP", "DEFZIPDRIV", "DEFWORK"}) {
      const Value* v = memvars().find(name);
      allFalse = allFalse && v && v->isLogical() && !v->flag();
    }
  };
  // Listing 1 puts the title in its head: a number there would end the program.
  EXPECT_EQ(run(disc_, disc_ / "tobrix", std::nullopt, {'0', '1', 27, 27}), 0);
  EXPECT_EQ(probe->keysLeft(), 0u);
  EXPECT_EQ(defzipdir, "C:\\ZIPS");
  EXPECT_NE(upperAscii(exedir), "\\EVIL");
  EXPECT_EQ(title, kTitle);
  EXPECT_FALSE(extraSeen);
  EXPECT_TRUE(allFalse) << "a number or true where a location belongs is ignored";
}

// Row 5 of every screen shown is gone through, so the line is seen while it grows and not only
// when it is complete.
TEST_F(KorventaTest, ChoiceNineShowsTheGrowingLabelLine) {
  run(disc_, disc_ / "tobrix", std::nullopt, {'9', 27});
  // Start-up built the files once (no NAME.NTX), choice 9 again: each time
  // the line grows label by label.
  const std::vector<std::string> expected = {
      "Indexing by: type",
      "Indexing by: type, name",
      "Indexing by: type, name, vendor",
      "Indexing by: type, name, vendor, filename",
      "Indexing by: type, name, vendor, filename, date",
      "Indexing by: type, name, vendor, filename, date, change date",
      "Indexing by: type, name, vendor, filename, date, change date, typedefs",
  };
  std::vector<std::string> seen;
  for (std::string r : probe->rows5) {
    // For a blank row find_last_not_of() gives npos, and npos + 1 is 0, so the whole row is
    // erased.
    r.erase(r.find_last_not_of(' ') + 1);
    // The same line shown again is taken once. The second indexing is still recorded, as its first
    // line, "type" alone, differs from the full line that ended the first.
    if (r.starts_with("Indexing by:") && (seen.empty() || seen.back() != r)) seen.push_back(r);
  }
  std::vector<std::string> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(seen, twice);
}

TEST_F(KorventaTest, MenuFieldTakesOnlyValidSelections) {
  // x stays in the field; h opens the about page (upper-cased by the
  // picture), a key returns; D draws the menu again; Enter alone leaves.
  run(disc_, disc_ / "tobrix", std::nullopt, {'x', 'h', 'q', 'D', 13});
  // The about page has the word on its row 5, the row the probe keeps.
  bool about = false;
  for (const std::string& r : probe->rows5)
    about = about || r.find("Distributors") != std::string::npos;
  EXPECT_TRUE(about);
  EXPECT_EQ(probe->keysLeft(), 0u);
}

// Both cases of the letter count, hence two repaints. The second run has a terminal of its own
// with a count from zero, and shows that opening and leaving the about page repaints nothing.
TEST_F(KorventaTest, DAtTheMenuRepaintsTheWholeTerminal) {
  run(disc_, disc_ / "tobrix", std::nullopt, {'D', 'd', 13});
  EXPECT_EQ(probe->repaints(), 2);
  run(disc_, disc_ / "tobrix", std::nullopt, {'h', 'q', 13});
  EXPECT_EQ(probe->repaints(), 0);
}

// Each case walks to one screen and is interrupted there. 130 is the status a shell gives for a
// program ended by Ctrl-C, 128 plus signal 2.
TEST_F(KorventaTest, CtrlCLeavesFromEveryScreenAsRDoes) {
  const fs::path programDir = root_ / "prog";
  fs::create_directories(programDir);
  struct Case {
    const char* where;
    std::initializer_list<int> keys;
    const char* shownLast;  // on the screen Ctrl-C was pressed on
  } cases[] = {
      {"the menu", {}, "Enter selection:"},
      {"the browse list", {'7'}, "Select with arrow keys"},
      {"the entry", {'7', 13}, "V-View Contents"},
      {"the memo reader", {'7', 13, 'm'}, "V-View Contents"},
      {"the type picker", {'3'}, "Use arrow keys to highlight"},
      {"the reports menu", {'0'}, "Return (to previous menu)"},
  };
  interruptAfterKeys = true;
  for (const Case& c : cases) {
    EXPECT_EQ(run(disc_, programDir / "tobrix", std::nullopt, c.keys), 130) << c.where;
    // back() on an empty vector is undefined, so the test stops here if nothing was shown.
    ASSERT_FALSE(probe->screens.empty());
    EXPECT_NE(probe->screens.back().find(c.shownLast), std::string::npos) << c.where;
    EXPECT_EQ(fs::current_path(), disc_) << c.where;  // back where it started
    // Leaving by the interrupt must close the tables too; an area still in use would carry over
    // into the next case.
    for (int area : {1, 2}) EXPECT_FALSE(table::Workspace::instance().area(area).used()) << c.where;
  }
}

TEST_F(KorventaTest, DamagedSupplementAsksOnceAndDecliningKeepsTheCatalogue) {
  // The sample's own records as a supplement whose memo file has nothing
  // but a header: every memo pointer lies past its end.
  fs::copy_file(disc_ / "TOBRIX.DBF", disc_ / "MORERECS.DBF");
  // 512 bytes are one memo block, so block 1, the first that could hold a text, already lies past
  // the end.
  std::string header(512, '\0');
  header[0] = 1;
  header[16] = 3;
  std::ofstream(disc_ / "MORERECS.DBT", std::ios::binary) << header;
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string dbf = bytes(disc_ / "TOBRIX.DBF"), dbt = bytes(disc_ / "TOBRIX.DBT");
  std::string row0;
  // The first key read here is the retry question, not the menu, so row 0 holds the error message.
  atMenu = [&] { row0 = probe->line(0); };
  // The one key declines the retry; the run must then end with a failure status, and both
  // catalogue files must keep every byte.
  EXPECT_NE(run(disc_, disc_ / "tobrix", std::nullopt, {'n'}), 0);
  EXPECT_NE(row0.find("open error MORERECS.DBT"), std::string::npos) << row0;
  // The question is 12 characters long and stands in columns 65 to 76.
  EXPECT_EQ(row0.substr(65, 12), "Retry? (Y/N)") << row0;
  EXPECT_EQ(probe->keysLeft(), 0u);
  EXPECT_EQ(bytes(disc_ / "TOBRIX.DBF"), dbf);
  EXPECT_EQ(bytes(disc_ / "TOBRIX.DBT"), dbt);
  EXPECT_FALSE(fs::exists(disc_ / "TOBRIX.MRG"));
  EXPECT_TRUE(fs::exists(disc_ / "MORERECS.DBF"));
}

TEST_F(KorventaTest, SupplementInTheProgramsDirectoryIsMergedIntoTheCatalogueWhereItIs) {
  // The catalogue stays where the user started; the supplement waits in the
  // program's directory, the current one by the time of the merge.
  const fs::path programDir = root_ / "prog";
  fs::create_directories(programDir);
  fs::copy_file(disc_ / "TOBRIX.DBF", programDir / "MORERECS.DBF");
  fs::copy_file(disc_ / "TOBRIX.DBT", programDir / "MORERECS.DBT");
  std::string row0;
  atMenu = [&] { row0 = probe->line(0); };
  EXPECT_EQ(run(disc_, programDir / "tobrix", std::nullopt, {27}), 0);
  EXPECT_EQ(row0.find("error"), std::string::npos) << row0;
  for (const fs::path& gone : {programDir / "MORERECS.DBF", programDir / "MORERECS.DBT",
                               programDir / "TOBRIX.MRG", disc_ / "TOBRIX.MRG"}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  // Merging from the program's directory must not start a second catalogue there.
  for (const char* f : {"TOBRIX.DBF", "TOBRIX.DBT"}) {
    EXPECT_FALSE(fs::exists(programDir / f)) << f;
  }

  // Each merged record carries its memo text into the catalogue's memo file.
  resetRuntimeState();
  table::WorkArea& area = table::Workspace::instance().current();
  area.open((disc_ / "TOBRIX").string());
  // The supplement is a copy of the catalogue, so the merge doubles it: with n records before,
  // record r and record r + n are the same product. An odd count would mean that records were lost
  // or added.
  const std::uint32_t count = area.recordCount();
  ASSERT_GT(count, 0u);
  ASSERT_EQ(count % 2, 0u);
  // The memo field is found by its type; -1 stays when the table has none, and the test stops.
  int memo = -1;
  for (std::size_t i = 0; i < area.table().fields().size(); ++i) {
    if (area.table().fields()[i].type == 'M') memo = static_cast<int>(i);
  }
  ASSERT_GE(memo, 0);
  for (std::uint32_t r = 1; r <= count / 2; ++r) {
    area.goTo(r);
    // Copied, because the next goTo() moves the area to another record.
    const std::string own = area.field(memo).text();
    area.goTo(r + count / 2);
    EXPECT_EQ(area.field(memo).text(), own) << "record " << r;
  }
  area.close();
}

// Every file under `dir` with its bytes, folders as empty entries.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // The paths are relative to `dir`, and folders are entered as well, so a comparison of two
  // snapshots also notices a directory that was merely created.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string bytes;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    files[fs::relative(entry.path(), dir).string()] = bytes;
  }
  return files;
}

TEST_F(KorventaTest, StoredKeysThatWouldActAreRefusedAsCorruptIndexes) {
  dos::registerDosFunctions();                                     // as the program's main does
  ASSERT_EQ(run(disc_, disc_ / "tobrix", std::nullopt, {27}), 0);  // builds the index files
  // Each key would do or use something outside the record: create a file over the catalogue, make
  // a directory, change the directory, or read a memory variable. Full function names and
  // four-letter short forms both occur.
  const char* keys[] = {
      "str(fcreate(\"TOBRIX.DBF\"))",
      "uppe(name)+str(fcre(\"TOBRIX.DBT\"))",
      "iif(md(\"EVIL\")=0,uppe(name),uppe(name))",
      "iif(cd(\"..\")=0,uppe(name),uppe(name))",
      "uppe(name)+defzip",
  };
  for (const char* key : keys) {
    {
      std::fstream ntx(disc_ / "NAME.NTX", std::ios::binary | std::ios::in | std::ios::out);
      // The header keeps the key expression in 256 bytes from offset 22. The field is filled with
      // zeros, so nothing of the longer key that may have stood there remains behind the new one.
      std::string field(256, '\0');
      field.replace(0, std::strlen(key), key);
      ntx.seekp(22);
      ntx.write(field.data(), static_cast<std::streamsize>(field.size()));
    }
    // Taken after the index has been altered, so that only what the program does can make a
    // difference.
    const auto before = snapshot(root_);
    std::string message;
    atMenu = [&] { message = probe->line(0); };
    EXPECT_EQ(run(disc_, disc_ / "tobrix", std::nullopt, {27}), 1) << key;
    EXPECT_NE(message.find("index file corrupted"), std::string::npos) << key << ": " << message;
    // A plain true or false, as EXPECT_EQ would print the bytes of all the files on a failure.
    EXPECT_TRUE(snapshot(root_) == before) << key << ": files changed";
    resetRuntimeState();
  }
}

}  // namespace
// A catalogue written in code page 866 (language byte 65h): its names show
// in Cyrillic, and a name typed in lower case finds the upper-cased key the
// index holds. With TOBRIX_CODEPAGE=437 the same bytes are 437's letters,
// which have no case, so the lookup finds nothing.
TEST_F(KorventaTest, ACyrillicCatalogueIsShownAndSearchedInItsCodePage) {
  {
    std::fstream table(disc_ / "TOBRIX.DBF", std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(table)), {});
    // With its 23 blanks the name fills the 30 bytes of the field, so the search finds the name
    // itself and not the word inside a longer text.
    const std::size_t at = bytes.find(std::string("DISKMAP").append(23, ' '));
    ASSERT_NE(at, std::string::npos);
    bytes[29] = '\x65';
    // Seven letters are replaced by seven single bytes, which keeps the file's length and the
    // place of every record.
    bytes.replace(at, 30, std::string("\x84\x88\x91\x8A\x8C\x80\x8F").append(23, ' '));
    table.seekp(0);
    table.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // 1 asks for a name, the next five bytes are the first five letters of the new name in lower
  // case, Enter looks it up, and the Escapes lead back out.
  const std::initializer_list<int> keys = {'1', 0xA4, 0xA8, 0xE1, 0xAA, 0xAC, 13, 27, 27, 27};
  // Goes through the screens of the latest run, as it reads probe at the time of the call.
  auto shown = [&](std::string_view text) {
    for (const std::string& screen : probe->screens)
      if (screen.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_EQ(run(disc_, disc_ / "tobrix", std::nullopt, keys), 0);
  EXPECT_EQ(codePage(), CodePage::Cp866);
  EXPECT_TRUE(shown("ДИСКМАП")) << "the entry of the product typed in lower case";

  resetRuntimeState();
  // Without NAME.NTX start-up builds the index files again, this time under the other code page.
  fs::remove(disc_ / "NAME.NTX");
  ::setenv("TOBRIX_CODEPAGE", "437", 1);
  EXPECT_EQ(run(disc_, disc_ / "tobrix", std::nullopt, keys), 0);
  ::unsetenv("TOBRIX_CODEPAGE");
  EXPECT_EQ(codePage(), CodePage::Cp437);
  EXPECT_FALSE(shown("ДИСКМАП"));
  // The same seven bytes read as 437's letters: the record must not turn up in either spelling.
  EXPECT_FALSE(shown("äêæèîÇÅ"));
}

}  // namespace tobrix
