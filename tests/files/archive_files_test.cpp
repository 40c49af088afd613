#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "files/fcopy.h"
#include "files/isdir.h"
#include "files/recording_terminal.h"
#include "files/short_path.h"
#include "files/view.h"
#include "host/dos_file_system.h"
#include "host/temp_tree.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/mem_file.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/placement.h"
#include "runtime/screen/runtime_state.h"
#include "runtime/screen/screen.h"
#include "runtime/table/formats/dbf_writer.h"
#include "runtime/table/area/workspace.h"
#include "runtime/terminals/headless_terminal.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using host::testing::TempTree;

std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Every file below a folder with its contents, DEFAULT.MEM left out.
std::map<std::string, std::string> filesBelow(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Links are followed by this check, so prog/unzip is read as the binary it points to;
    // everything() further down records link targets instead.
    if (!e.is_regular_file() || e.path().filename() == "DEFAULT.MEM") continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), dir).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  // Folders and hidden names count too, so an empty set means an empty folder.
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A program folder "prog" (current, with the unzip beside it) on drive D:,
// a catalogue of one product, and the publics the main procedure declares.
class ArchiveFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("COMSPEC");
    tree.dir("d/prog");
    tree.dir("a");
    fs::create_symlink(std::string(TOBRIX_BINARY_DIR) + "/unzip", tree.path("d/prog/unzip"));
    tree.drives("A=a;D=d");
    tree.cd("d/prog");
    term = &useRecordingTerminal();
    resetRuntimeState();
    main = std::make_unique<ProcedureFrame>("KORVENTA");
    for (const char* name : {"NORM", "HI", "REVERSE", "TITLE", "CNOTICE", "DEFZIP", "DEFZIPDRIV",
                             "DEFWORK", "DEFZIPDIR"})
      memvars().declarePublic(name);
    memvars().assign("EXEDIR", Value::character("\\PROG"));
    memvars().assign("TITLE", Value::character("Tobrix"));
    ErrorPrompts prompts;
    // No is the answer to every retry question, so an open or printer error ends in ProgramEnd.
    prompts.retry = [](const RuntimeError&) { return false; };
    setErrorPrompts(prompts);
  }
  void TearDown() override {
    // Ended by hand so that the frame goes before the reset; the fixture's destructor would run
    // after it.
    main.reset();
    resetRuntimeState();
    setErrorPrompts({});
  }

  // The catalogue holds one product whose archive is `catname`.ZIP.
  void product(const std::string& catname) {
    // A loop may call this again while the catalogue of the previous round is still open, so it is
    // closed before the file is rewritten.
    table::Workspace::instance().closeAll();
    {
      // The inner block ends the writer before the workspace opens the same file.
      table::DbfWriter writer(
          tree.path("d/prog/TOBRIX.DBF"),
          {table::makeField("NAME", 'C', 20), table::makeField("CATNAME", 'C', 24)});
      writer.set(0, "Product");
      writer.set(1, catname);
      writer.add();
      writer.finish();
    }
    table::Workspace::instance().select(1);
    table::Workspace::instance().use("TOBRIX", "KORVEN");
  }
  void zip(const std::string& archive, const std::map<std::string, std::string>& files) {
    tree.dir("pack");
    // Files of an earlier archive would otherwise be packed again.
    fs::remove_all(tree.path("pack"));
    for (const auto& [name, text] : files) tree.file("pack/" + name, text);
    fs::create_directories(fs::path(archive).parent_path());
    // The quotes keep blanks in the archive's path together. A failing assertion leaves this
    // helper only, and the test that called it runs on.
    ASSERT_EQ(std::system(
                  ("cd " + tree.path("pack") + " && /usr/bin/zip -qr '" + archive + "' .").c_str()),
              0);
  }
  // Clears the field and types an answer.
  void answer(const std::string& text, int ending = key::kEnter) {
    // Without Ctrl-Y the text would be typed into the value already offered.
    term->queueKeys({key::kCtrlY});
    term->queueText(text);
    term->queueKeys({ending});
  }
  std::map<std::string, Value> savedLocations() {
    std::map<std::string, Value> saved;
    for (SavedVariable& v : decodeMemoryFile(tree.read("d/prog/DEFAULT.MEM")))
      saved[v.name] = v.value;
    return saved;
  }
  std::string text(std::string_view name) { return memvars().get(name).text(); }

  TempTree tree;
  RecordingTerminal* term = nullptr;
  std::unique_ptr<ProcedureFrame> main;
};

TEST_F(ArchiveFilesTest, CopyRemembersBothAnswersAndOffersThemWholeNextTime) {
  product("CLOCKLIB");
  tree.file("a/CLOCKLIB.ZIP", "zip bytes");
  // A target of more than 30 characters, typed as a Linux path in upper case.
  tree.dir("d/copies/of the shareware archives/for later");
  const std::string target =
      upperAscii(tree.path("d/copies/of the shareware archives/for later"));
  ASSERT_GT(target.size(), 60u);

  answer("a:\\");
  answer(target + "\\\\");  // both trailing backslashes go
  term->queueKeys({'x'});
  FCOPY();
  const std::string copy = "d/copies/of the shareware archives/for later/CLOCKLIB.ZIP";
  EXPECT_EQ(tree.read(copy), "zip bytes");
  // The outcome stayed on the screen until the key: where the archive went,
  // shortened in the middle, and the copy's own words.
  const ScreenImage& outcome = term->shots.back();
  EXPECT_EQ(cellsOf(outcome, 5, 0, 80), padded(" From: A:\\CLOCKLIB.ZIP"));
  const std::string to = cellsOf(outcome, 6, 0, 80);
  EXPECT_EQ(to, padded(" To:   " + shortPath(target + "\\CLOCKLIB.ZIP", 72)));
  EXPECT_TRUE(to.starts_with(" To:   /TMP/.../") && to.find("/FOR LATER\\CLOCKLIB.ZIP") < 79)
      << to;
  EXPECT_EQ(cellsOf(outcome, 8, 0, 80), padded("         1 file(s) copied"));
  EXPECT_EQ(cellsOf(outcome, 23, 0, 80), padded(" Press any key to continue."));
  EXPECT_EQ(term->keysLeft(), 0u);
  EXPECT_EQ(text("DEFZIP"), "A:");
  EXPECT_EQ(text("DEFWORK"), target);

  auto saved = savedLocations();
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved["DEFZIP"].text(), "A:");
  EXPECT_EQ(saved["DEFWORK"].text(), target);
  EXPECT_TRUE(saved["DEFZIPDRIV"].isLogical() && !saved["DEFZIPDRIV"].flag());
  EXPECT_TRUE(saved["DEFZIPDIR"].isLogical() && !saved["DEFZIPDIR"].flag());

  // Next time: the prompt offers 30 columns of the long target, and Esc at
  // both prompts still copies, to the whole remembered location.
  fs::remove(tree.path(copy));
  term->queueKeys({key::kEsc});
  EXPECT_THROW(FCOPY(), ScriptExhausted);
  const std::string prompt = " Where should CLOCKLIB.ZIP be copied? ";
  EXPECT_EQ(term->line(5), prompt + target.substr(0, 30) + std::string(80 - 68, ' '));
  term->queueKeys({key::kEsc, key::kEsc, 'x'});
  FCOPY();
  EXPECT_EQ(tree.read(copy), "zip bytes");
  EXPECT_EQ(savedLocations()["DEFWORK"].text(), target);
}

TEST_F(ArchiveFilesTest, TheCopyKeepsTheNameTheArchiveHasOnTheDisc) {
  // The catalogue spells the library name in lower case, the disc in upper.
  product("memwatch");
  tree.file("a/MEMWATCH.ZIP", "zip bytes");
  tree.dir("d/out");
  answer("a:");
  answer("d:\\OUT");
  term->queueKeys({'x'});
  FCOPY();
  EXPECT_EQ(namesIn(tree.path("d/out")), std::set<std::string>{"MEMWATCH.ZIP"});
  EXPECT_EQ(tree.read("d/out/MEMWATCH.ZIP"), "zip bytes");
  EXPECT_EQ(cellsOf(term->shots.back(), 6, 0, 80), padded(" To:   D:\\OUT\\MEMWATCH.ZIP"));
}

TEST_F(ArchiveFilesTest, EscAtAPromptCopiesWithTheLocationAsItWasBeforeTheTyping) {
  product("CLOCKLIB");
  tree.file("a/CLOCKLIB.ZIP", "zip bytes");
  tree.dir("d/out");
  tree.dir("d/other");
  answer("a:");
  answer("d:\\OUT");
  term->queueKeys({'x'});
  FCOPY();
  fs::remove(tree.path("d/out/CLOCKLIB.ZIP"));
  // Typed over at both prompts, each left with Esc.
  answer("d:\\OTHER", key::kEsc);
  answer("d:\\OTHER", key::kEsc);
  term->queueKeys({'x'});
  FCOPY();
  EXPECT_EQ(tree.read("d/out/CLOCKLIB.ZIP"), "zip bytes");
  EXPECT_TRUE(fs::is_empty(tree.path("d/other")));
  EXPECT_EQ(savedLocations()["DEFZIP"].text(), "A:");
  EXPECT_EQ(savedLocations()["DEFWORK"].text(), "D:\\OUT");
}

TEST_F(ArchiveFilesTest, FirstPromptsBlanksAndNamesThatMustNotRunAnything) {
  // A name with blanks, a quote and the characters that redirect, pipe or
  // chain commands: copied as it is, and nothing else is made.
  const std::string hostile = "A B;C&D|E>F\"G";
  // A file made by taking the > in this name for a redirection would turn up in the listing of
  // prog compared below.
  product(hostile);
  tree.file("d/" + hostile + ".ZIP", "hostile");
  tree.dir("d/out");
  const auto before = namesIn(tree.path("d/prog"));

  EXPECT_THROW(FCOPY(), ScriptExhausted);  // the first prompt, as first offered
  const std::string prompt = " Where is " + hostile + ".ZIP located? ";
  // The field is 30 columns wide: A: and 28 blanks, then one blank beyond it.
  EXPECT_EQ(term->line(5).substr(0, prompt.size() + 31),
            prompt + "A:" + std::string(28, ' ') + " ");

  answer("   ");  // blanks: the root of the current drive
  answer("d:\\OUT");
  term->queueKeys({'x'});
  FCOPY();
  // Blanks are trimmed to nothing, and an empty location finds the archive in the root of D:.
  EXPECT_EQ(text("DEFZIP"), "");
  EXPECT_EQ(tree.read("d/out/" + hostile + ".ZIP"), "hostile");
  EXPECT_EQ(namesIn(tree.path("d/out")), std::set<std::string>{hostile + ".ZIP"});
  auto after = namesIn(tree.path("d/prog"));
  // The prompts save DEFAULT.MEM, the one new file allowed in the program folder.
  after.erase("DEFAULT.MEM");
  EXPECT_EQ(after, before);
  EXPECT_EQ(namesIn(tree.path("d")), (std::set<std::string>{hostile + ".ZIP", "out", "prog"}));
}

TEST_F(ArchiveFilesTest, IsdirProbesOnceAndLeavesNothing) {
  tree.dir("x");
  // An older file with the probe's name is removed by the probe: SUB is expected empty below.
  tree.file("d/prog/SUB/deleteme.!!!", "old");
  // A probe name that is a link on the disc is never written through.
  tree.file("d/prog/TOBRIX.DBT", "memo texts");
  tree.dir("d/prog/LINKED");
  // The link's target is relative to LINKED, so it is prog/TOBRIX.DBT. The link itself has to go
  // while the bytes behind it stay.
  fs::create_symlink("../TOBRIX.DBT", tree.path("d/prog/LINKED/deleteme.!!!"));
  tree.drives("A=a;D=d;X=x");
  struct Case {
    std::string path;
    bool usable;
  };
  // A drive letter counts with and without a backslash, and doubled trailing backslashes are
  // accepted. A missing folder gives false and is not created.
  for (const Case& c :
       {Case{"X:\\", true}, Case{"x:", true}, Case{"SUB", true}, Case{"SUB\\\\", true},
        Case{"LINKED", true}, Case{"NOSUCH", false}, Case{"X:\\NOSUCH\\", false}}) {
    EXPECT_EQ(ISDIR(c.path), c.usable) << c.path;
  }
  EXPECT_TRUE(namesIn(tree.path("x")).empty());
  EXPECT_TRUE(namesIn(tree.path("d/prog/SUB")).empty());
  EXPECT_TRUE(namesIn(tree.path("d/prog/LINKED")).empty());
  EXPECT_EQ(tree.read("d/prog/TOBRIX.DBT"), "memo texts");
  EXPECT_FALSE(tree.has("d/prog/NOSUCH"));
  EXPECT_FALSE(memvars().exists("FILE"));  // ISDIR's own variables are gone
}

TEST_F(ArchiveFilesTest, EveryCopyFailureStaysOnTheScreenUntilAKey) {
  product("CLOCKLIB");
  tree.file("a/CLOCKLIB.ZIP", "zip bytes");
  struct Case {
    std::string from, to;
    std::vector<std::string> words;  // rows 8 on
  };
  // The first case fails at the source, the second at the target folder. Both expect the count of
  // 0 files under the message and a pause until x is pressed.
  for (const Case& c : {
           Case{"a:\\none", "d:", {" File not found - A:\\NONE\\CLOCKLIB.ZIP",
                                   "         0 file(s) copied"}},
           Case{"a:", "d:\\nowhere", {" Invalid directory", "         0 file(s) copied"}},
       }) {
    answer(c.from);
    answer(c.to);
    term->queueKeys({'x'});
    FCOPY();
    const ScreenImage& outcome = term->shots.back();
    for (std::size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(cellsOf(outcome, 8 + static_cast<int>(i), 0, 80), padded(c.words[i])) << c.from;
    EXPECT_EQ(cellsOf(outcome, 23, 0, 80), padded(" Press any key to continue."));
    EXPECT_EQ(term->keysLeft(), 0u);
  }
  EXPECT_FALSE(tree.has("d/CLOCKLIB.ZIP"));
}

TEST_F(ArchiveFilesTest, ALibraryNameThatIsNoFileNameCopiesAndUnpacksNothing) {
  // Each would reach a file that is there, outside the folders typed, or a
  // name cut short at the NUL.
  tree.dir("a/Z/Y");
  tree.dir("d/OUT/IN");
  // From A:\Z\Y the name ..\..\EV climbs two folders and would find this archive.
  zip(tree.path("a/EV.ZIP"), {{"EVIL.TXT", "evil"}});
  // NOEXT and a NUL, with .ZIP added, is this file to a host call that stops at the NUL.
  tree.file("a/Z/Y/NOEXT", "cut short");
  tree.file("a/Z/.bashrc", "the disc's .bashrc");
  tree.file("d/OUT/.bashrc", "the user's .bashrc");
  tree.file("a/Z/Y/EV/X.ZIP", "below");
  tree.file("a/Z/Y/C:EV.ZIP", "drive");
  // A terminal takes these bytes as a command to change its window title; the message has to show
  // them as visible characters.
  const std::string title = "\x1b]2;pwned\x07";
  tree.file("a/Z/Y/" + title + ".ZIP", "title");
  struct Case {
    std::string catname, shown;  // shown: the archive's path as the message has it
  };
  for (const Case& c : {
           // Control characters appear as a caret and the character 64 higher: NUL as ^@, ESC (27)
           // as ^[ and BEL (7) as ^G. Explicit lengths keep the NUL in the strings.
           Case{"..\\..\\EV", "A:\\Z\\Y\\..\\..\\EV.ZIP"},
           Case{std::string("NOEXT\0", 6), "A:\\Z\\Y\\NOEXT^@.ZIP"},
           Case{std::string("..\\.bashrc\0", 11), "A:\\Z\\Y\\..\\.bashrc^@.ZIP"},
           Case{"EV/X", "A:\\Z\\Y\\EV/X.ZIP"},
           Case{"C:EV", "A:\\Z\\Y\\C:EV.ZIP"},
           Case{title, "A:\\Z\\Y\\^[]2;pwned^G.ZIP"},
       }) {
    product(c.catname);
    // Taken after product(), which rewrites the catalogue. DEFAULT.MEM is left out by filesBelow,
    // as the prompts write it.
    const auto before = filesBelow(tree.path(""));
    answer("a:\\z\\y");
    answer("d:\\out\\in");
    term->queueKeys({'x'});
    FCOPY();
    EXPECT_EQ(cellsOf(term->shots.back(), 8, 0, 80), padded(" File not found - " + c.shown));

    Value zipfile = Value::character(c.catname + ".ZIP");
    answer("a:\\z\\y");
    term->queueKeys({'z'});
    VIEW(zipfile);
    std::string sorry = "Sorry, " + c.shown + " could not be found. Press any key.";
    // The message area runs from column 5 to 78, 74 columns.
    sorry.resize(74, ' ');
    EXPECT_EQ(cellsOf(term->shots.back(), 6, 5, 74), sorry);
    EXPECT_EQ(filesBelow(tree.path("")), before) << c.shown;
    EXPECT_EQ(term->keysLeft(), 0u);
  }
}

TEST_F(ArchiveFilesTest, ALongLocationIsShortenedInTheMiddleOfTheMessage) {
  Value zipfile = Value::character("TAPESAFE.ZIP");
  tree.dir("a/TMP/A FOLDER WITH A LONG NAME/ARCHIVES");
  answer("a:\\tmp\\a folder with a long name\\archives");
  term->queueKeys({'z'});
  VIEW(zipfile);
  // The caller's variable gets the full path; shortening is for the screen alone.
  EXPECT_EQ(zipfile.text(), "A:\\TMP\\A FOLDER WITH A LONG NAME\\ARCHIVES\\TAPESAFE.ZIP");
  // The fixed words take 42 of the 74 columns, which leaves 32 for the path. Its 54 characters do
  // not fit; A:\TMP\...\ARCHIVES\TAPESAFE.ZIP is exactly 32.
  EXPECT_EQ(
      cellsOf(term->shots.back(), 6, 0, 80),
      "\xba    Sorry, A:\\TMP\\...\\ARCHIVES\\TAPESAFE.ZIP could not be found. Press any key.\xba");
}

TEST_F(ArchiveFilesTest, PathsAreShortenedInTheMiddle) {
  struct Case {
    std::string path;
    std::size_t width;
    std::string shown;
  };
  // The file name is kept longest. With 31 columns the Linux path keeps /home/ and ARCHIVES/, 6 +
  // 4 + 9 + 12 characters with the dots; with 30 ARCHIVES has to go. At 18 even
  // C:\...\TAPESAFE.ZIP, 19 characters, is too long and the drive goes too. Where the name itself
  // exceeds the room, its middle is cut out. Leading words such as File not found stay in front of
  // the path.
  for (const Case& c : {
           Case{"C:\\ZIPS\\A.ZIP", 32, "C:\\ZIPS\\A.ZIP"},
           Case{"C:\\TMP\\X\\LONGER FOLDER\\ARCHIVES\\TAPESAFE.ZIP", 32,
                "C:\\TMP\\...\\ARCHIVES\\TAPESAFE.ZIP"},
           Case{"/home/user/a/b/c/d/ARCHIVES/TAPESAFE.ZIP", 31, "/home/.../ARCHIVES/TAPESAFE.ZIP"},
           Case{"/home/user/a/b/c/d/ARCHIVES/TAPESAFE.ZIP", 30, "/home/.../TAPESAFE.ZIP"},
           Case{"C:\\A VERY LONG FIRST FOLDER\\B\\TAPESAFE.ZIP", 24, "C:\\...\\B\\TAPESAFE.ZIP"},
           Case{"C:\\A VERY LONG FIRST FOLDER\\B\\TAPESAFE.ZIP", 18, "...\\TAPESAFE.ZIP"},
           Case{"C:\\A\\" + std::string(40, 'N') + ".ZIP", 20, "C:\\A\\NNN...NNNNN.ZIP"},
           Case{"File not found - C:\\TMP\\A\\B\\C\\ARCHIVES\\.ZIP", 42,
                "File not found - C:\\TMP\\...\\ARCHIVES\\.ZIP"},
       }) {
    const std::string shown = shortPath(c.path, c.width);
    EXPECT_EQ(shown, c.shown) << c.path;
    EXPECT_LE(shown.size(), c.width) << c.path;
  }
}

// A print command that is missing or fails is no reason to end the
// program: why, and how to set TOBRIX_PRINTER, stays on the screen until a
// key, and the list is back as it was.
TEST_F(ArchiveFilesTest, APrintCommandThatFailsSaysWhyUntilAKeyAndTheListGoesOn) {
  struct Case {
    const char* printer;  // nullptr: lp, and none on PATH
    std::string said;
  };
  tree.script("bin/jammed", "cat >/dev/null; echo 'jammed: paper out' >&2; exit 4\n");
  const Case cases[] = {
      {nullptr, "Nothing was printed: the print command lp was not found."},
      {"no-such-print-command", "(no-such-print-command) was not found."},
      {"sh -c 'jammed -d office'", "failed (exit status 4)."},
  };
  const std::string path = ::getenv("PATH");
  zip(tree.path("a/CLOCKLIB.ZIP"), {{"README.TXT", "read me\r\n"}});
  for (const Case& c : cases) {
    if (c.printer) {
      ::setenv("TOBRIX_PRINTER", c.printer, 1);
      ::setenv("PATH", (tree.path("bin") + ":" + path).c_str(), 1);
    } else {
      ::unsetenv("TOBRIX_PRINTER");
      ::setenv("PATH", tree.path("bin").c_str(), 1);
    }
    Value zipfile = Value::character("CLOCKLIB.ZIP");
    answer("a:");
    term->queueKeys({'p', 'x', key::kEsc});
    const std::size_t from = term->shots.size();
    VIEW(zipfile);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(keyboard().waitKey(), key::kEsc);
    const auto& shots = term->shots;
    std::size_t list = 0, box = 0;
    for (std::size_t i = from; i < shots.size(); ++i) {
      if (!list && cellsOf(shots[i], 2, 2, 8) == "Filename") list = i;
      for (int row = 1; row < 24 && !box; ++row) {
        if (imageLine(shots[i], row).find("Press any key to continue.") != std::string::npos)
          box = i;
      }
    }
    ASSERT_GT(list, 0u) << c.said;
    ASSERT_GT(box, list) << c.said;
    std::string text;
    for (int row = 0; row < 25; ++row) text += imageLine(shots[box], row) + "\n";
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_NE(text.find("Set TOBRIX_PRINTER"), std::string::npos) << text;
    if (c.printer && std::string(c.printer).starts_with("sh")) {
      EXPECT_NE(text.find("jammed: paper out"), std::string::npos) << text;
    }
    ASSERT_GT(shots.size(), box + 1);
    EXPECT_EQ(shots[box + 1].cells, shots[list].cells) << c.said;  // the list as it was
    EXPECT_TRUE(namesIn(tree.path("d/prog/$.TMP")).empty());
  }
  ::unsetenv("TOBRIX_PRINTER");
}

// An archive that unpacks to nothing says so until a key, with the
// unpacker's words for why: past TOBRIX_UNPACK_LIMIT, or not an archive at
// all (whatever the unpacker makes of that).
TEST_F(ArchiveFilesTest, AnArchiveThatUnpacksToNothingSaysWhyUntilAKey) {
  struct Case {
    const char* what;
    const char* limit;  // nullptr: none
    std::vector<std::string> said;
  };
  zip(tree.path("a/CLOCKLIB.ZIP"), {{"README.TXT", std::string(5000, 'r')}});
  tree.file("a/BROKEN.ZIP", "PK\x03\x04 this is no archive at all");
  const Case cases[] = {
      {"CLOCKLIB.ZIP", "1K", {"the archive holds 5000 bytes", "(TOBRIX_UNPACK_LIMIT)"}},
      {"BROKEN.ZIP", nullptr, {}},
  };
  for (const Case& c : cases) {
    if (c.limit) {
      ::setenv("TOBRIX_UNPACK_LIMIT", c.limit, 1);
    } else {
      ::unsetenv("TOBRIX_UNPACK_LIMIT");
    }
    Value zipfile = Value::character(c.what);
    answer("a:");
    term->queueKeys({'x'});
    const std::size_t from = term->shots.size();
    VIEW(zipfile);
    ::unsetenv("TOBRIX_UNPACK_LIMIT");
    EXPECT_EQ(term->keysLeft(), 0u) << c.what;
    std::size_t box = 0;
    for (std::size_t i = from; i < term->shots.size() && !box; ++i) {
      for (int row = 1; row < 24; ++row) {
        if (imageLine(term->shots[i], row).find("Press any key to continue.") != std::string::npos)
          box = i;
      }
    }
    ASSERT_GT(box, 0u) << c.what;
    std::string text;
    for (int row = 0; row < 25; ++row) text += imageLine(term->shots[box], row) + "\n";
    EXPECT_NE(text.find("Nothing was unpacked from A:\\" + std::string(c.what) + "."),
              std::string::npos) << text;
    for (const std::string& said : c.said) EXPECT_NE(text.find(said), std::string::npos) << text;
    EXPECT_TRUE(namesIn(tree.path("d/prog/$.TMP")).empty()) << c.what;
    EXPECT_EQ(host::DosFileSystem::instance().currentDirectory(3), "prog");
  }
}

TEST_F(ArchiveFilesTest, CtrlCInTheListOrTheReaderEmptiesTheWorkDirectory) {
  zip(tree.path("a/CLOCKLIB.ZIP"), {{"README.TXT", "read me\r\n"}});
  for (bool inReader : {false, true}) {
    Value zipfile = Value::character("CLOCKLIB.ZIP");
    answer("a:");
    if (inReader) term->queueKeys({key::kEnter});
    term->queueInterrupt();
    EXPECT_THROW(VIEW(zipfile), ProgramInterrupt);
    EXPECT_TRUE(namesIn(tree.path("d/prog/$.TMP")).empty()) << inReader;
    EXPECT_EQ(host::DosFileSystem::instance().currentDirectory(3), "prog") << inReader;
    const std::string shown = cellsOf(term->shots.back(), 24, 12, 13);
    EXPECT_EQ(shown == "Press <Esc> t", inReader) << shown;
  }
}

TEST_F(ArchiveFilesTest, TheMouseInTheListAndTheReaderAndTheReaderOnTwentyFourRows) {
  std::string longText;
  for (int i = 1; i <= 40; ++i) longText += "line " + std::to_string(i) + "\r\n";
  zip(tree.path("a/CLOCKLIB.ZIP"),
      {{"A.TXT", "a\r\n"}, {"LONG.TXT", longText}, {"Z.TXT", "z\r\n"}});
  term->setSize(24, 80);
  Value zipfile = Value::character("CLOCKLIB.ZIP");
  answer("a:");
  // A click on the second file, a click below the list, then the reader:
  // the wheel three lines down and back one step of Up.
  term->queueEvent(mouseEvent(MouseAction::Click, 5, 10));
  term->queueEvent(mouseEvent(MouseAction::Click, 12, 10));
  term->queueKeys({key::kEnter});
  term->queueEvent(mouseEvent(MouseAction::WheelDown, 10, 10));
  const std::size_t before = term->shots.size();
  term->queueKeys({key::kEsc, key::kEsc});
  VIEW(zipfile);
  std::size_t reader = 0;
  for (std::size_t i = before; i < term->shots.size(); ++i)
    if (cellsOf(term->shots[i], 0, 0, 6) == "line 1") reader = i;
  ASSERT_GT(reader, 0u);
  const ScreenImage& shot = term->shots[reader];
  // The window ends on row 22; row 23 gives way, the key line stays.
  EXPECT_EQ(cellsOf(shot, 22, 0, 8), "line 23 ");
  EXPECT_EQ(placeScreen(shot, 24, 80)->leftOut, 23);
  EXPECT_EQ(cellsOf(shot, 24, 12, 13), "Press <Esc> t");
  // The wheel moved the bar three lines down, as three Down keys do.
  EXPECT_EQ(shot.cells[3 * 80].attribute, 31);
  EXPECT_EQ(shot.cells[0].attribute, 23);
}

TEST_F(ArchiveFilesTest, ViewListsReadsPrintsAndEmptiesTheWorkDirectory) {
  tree.script("bin/printer", "cat >> '" + tree.path("printed") + "'\n");
  ::setenv("TOBRIX_PRINTER", tree.path("bin/printer").c_str(), 1);
  zip(tree.path("a/zips/CLOCKLIB.ZIP"), {{"README.TXT", "Read me first\r\nsecond line\r\n"},
                                         {"docs/A_LONG_DOCUMENT_NAME.TXT", "the long one\r\n"}});
  zip(tree.path("a/zips/OTHER.ZIP"), {{"OTHER.DOC", "other\r\n"}});
  Value zipfile = Value::character("CLOCKLIB.ZIP");
  answer("a:\\zips\\");
  term->queueKeys({key::kEnter, key::kEsc});  // the long name, first in the list, and back
  term->queueKeys({key::kDown, 'p', key::kEsc});
  VIEW(zipfile);
  EXPECT_EQ(zipfile.text(), "A:\\ZIPS\\CLOCKLIB.ZIP");
  EXPECT_EQ(tree.read("printed"), "Read me first\nsecond line\n");
  EXPECT_TRUE(namesIn(tree.path("d/prog/$.TMP")).empty());
  EXPECT_EQ(host::DosFileSystem::instance().currentDirectory(3), "prog");
  EXPECT_EQ(keyboard().waitKey(), key::kEsc);  // the Esc the list leaves behind

  // The list before and after the viewer, and the viewer between.
  const auto& shots = term->shots;
  std::vector<std::size_t> lists;
  std::size_t viewer = 0;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    if (cellsOf(shots[i], 2, 2, 8) == "Filename") lists.push_back(i);
    if (cellsOf(shots[i], 0, 0, 12) == "the long one") viewer = i;
  }
  ASSERT_GE(lists.size(), 3u);
  ASSERT_GT(viewer, lists[0]);
  // The waiting text is on the terminal while the archive is unpacked.
  const std::string waiting = "Wait while file collection is UNZIPed.";
  EXPECT_TRUE(std::any_of(shots.begin(), shots.begin() + lists[0], [&](const ScreenImage& shot) {
    return cellsOf(shot, 5, 5, waiting.size()) == waiting;
  }));
  const std::string today = dtoc(tobrix::today());
  EXPECT_EQ(cellsOf(shots[lists[0]], 4, 2, 30), "A_LONG_DOCUM       14 " + today);
  EXPECT_EQ(cellsOf(shots[lists[0]], 5, 2, 30), "README.TXT         28 " + today);
  EXPECT_EQ(cellsOf(shots[lists[0]], 6, 2, 30), std::string(30, ' '));
  EXPECT_EQ(cellsOf(shots[viewer], 24, 12, 50),
            "Press <Esc> to quit reading, <PgUp><PgDn> to move.");
  EXPECT_EQ(shots[viewer].cells[0].attribute, 31);
  EXPECT_EQ(shots[viewer].cells[80].attribute, 23);
  const ScreenImage& back = shots[viewer + 1];
  EXPECT_EQ(back.cells, shots[lists[0]].cells);  // the list unchanged

  // A second view shows only the second archive's files.
  zipfile = Value::character("OTHER.ZIP");
  term->queueKeys({key::kEnter, key::kEsc});
  const std::size_t from = shots.size();
  VIEW(zipfile);
  EXPECT_EQ(cellsOf(shots[shots.size() - 1], 4, 2, 12), "OTHER.DOC   ");
  EXPECT_EQ(cellsOf(shots[shots.size() - 1], 5, 2, 12), std::string(12, ' '));
  EXPECT_GT(shots.size(), from);
}

TEST_F(ArchiveFilesTest, ViewEscAtThePromptAndAMissingArchive) {
  Value zipfile = Value::character("NOPE.ZIP");
  term->queueKeys({'x', key::kEsc});
  VIEW(zipfile);
  EXPECT_EQ(zipfile.text(), "NOPE.ZIP");
  // Esc keeps the offered value, prepared but neither normalised nor saved.
  EXPECT_EQ(text("DEFZIP"), "A:" + std::string(252, ' '));
  EXPECT_FALSE(tree.has("d/prog/DEFAULT.MEM"));
  EXPECT_FALSE(tree.has("d/prog/$.TMP"));

  answer("a:");
  term->queueKeys({'z'});
  VIEW(zipfile);
  const std::string sorry = "Sorry, A:\\NOPE.ZIP could not be found. Press any key.";
  EXPECT_EQ(cellsOf(term->shots.back(), 6, 5, static_cast<int>(sorry.size())), sorry);
  EXPECT_EQ(host::DosFileSystem::instance().currentDirectory(3), "prog");
  EXPECT_EQ(term->keysLeft(), 0u);
}

TEST_F(ArchiveFilesTest, ViewTakesARelativeLocationInTheWorkDirectory) {
  zip(tree.path("d/prog/-d/CLOCKLIB.ZIP"), {{"README.TXT", "read me\r\n"}});
  Value zipfile = Value::character("CLOCKLIB.ZIP");
  // Relative locations count from $.TMP, so .. is prog and the archive is found in prog/-d.
  answer("..\\-d");
  term->queueKeys({key::kEsc});
  VIEW(zipfile);
  EXPECT_EQ(zipfile.text(), "..\\-D\\CLOCKLIB.ZIP");
  bool listed = false;
  for (const ScreenImage& shot : term->shots)
    listed = listed || cellsOf(shot, 4, 2, 12) == "README.TXT  ";
  EXPECT_TRUE(listed);
  EXPECT_TRUE(namesIn(tree.path("d/prog/$.TMP")).empty());
  EXPECT_EQ(namesIn(tree.path("d/prog")),
            (std::set<std::string>{"$.TMP", "-d", "DEFAULT.MEM", "unzip"}));
}

// Every file below the test's root with its bytes (a link as its target).
std::map<std::string, std::string> everything(const std::string& root) {
  std::map<std::string, std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // Asked first, because is_regular_file follows a link and would report its target. Links are
    // not entered; one made below points to its own folder.
    if (it->is_symlink()) {
      found[name] = "-> " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      found[name] = TempTree::readHost(it->path().string());
    } else {
      // Recorded as well, so that an empty folder made or removed shows up.
      found[name] = "(folder)";
    }
  }
  return found;
}

// A work directory that is a link (to the program's folder, to a folder of
// the user's documents) or a file: nothing is unpacked, nothing deleted,
// nothing probed, in the program's folder or anywhere else.
TEST_F(ArchiveFilesTest, ViewUsesOnlyARealWorkDirectory) {
  product("CLOCKLIB");
  tree.file("d/prog/DEFAULT.MEM", "");  // saved by the prompt whatever happens next
  tree.file("d/prog/README", "the disc's instructions");
  tree.file("docs/LETTER.TXT", "the user's letter");
  tree.file("docs/deleteme.!!!", "the user's file of that name");
  zip(tree.path("a/CLOCKLIB.ZIP"), {{"TOBRIX.DBF", "not a catalogue"}, {"LETTER.TXT", "forged"}});
  struct Case {
    std::string what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a link to the program's folder",
       [&] { fs::create_symlink(".", tree.path("d/prog/$.TMP")); }},
      {"a link to a documents folder",
       [&] { fs::create_symlink(tree.path("docs"), tree.path("d/prog/$.TMP")); }},
      {"a link in lower case", [&] { fs::create_symlink("..", tree.path("d/prog/$.tmp")); }},
      {"a file", [&] { tree.file("d/prog/$.TMP", "a file where the work directory should be"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto before = everything(tree.root());
    Value zipfile = Value::character("CLOCKLIB.ZIP");
    answer("a:");
    term->queueKeys({'z'});
    VIEW(zipfile);
    const std::string sorry = "Sorry, the work directory $.TMP cannot be used. Press any key.";
    EXPECT_EQ(cellsOf(term->shots.back(), 6, 5, static_cast<int>(sorry.size())), sorry);
    auto after = everything(tree.root());
    after["d/prog/DEFAULT.MEM"] = before.at("d/prog/DEFAULT.MEM");
    EXPECT_EQ(after, before);
    EXPECT_EQ(host::DosFileSystem::instance().currentDirectory(3), "prog");
    EXPECT_EQ(term->keysLeft(), 0u);
    for (const char* name : {"d/prog/$.TMP", "d/prog/$.tmp"}) fs::remove(tree.path(name));
  }
}

// An archive whose members carry DOS paths, a device's name and hidden
// names, unpacked over what a killed unpacking left: the list holds the
// work directory's own files, each opened by its own name there; the
// members that cannot be one are named beside it; and afterwards the work
// directory is empty, hidden names and folders too.
TEST_F(ArchiveFilesTest, ViewListsOpensAndEmptiesOnlyTheWorkDirectorysOwnFiles) {
  tree.script("bin/printer", "cat >> '" + tree.path("printed") + "'\n");
  ::setenv("TOBRIX_PRINTER", tree.path("bin/printer").c_str(), 1);
  product("CLOCKLIB");
  tree.file("d/prog/$.TMP/.unzip-Ab12Cd/LEFT.TXT", "left by a killed unzip");
  tree.file("d/prog/$.TMP/.old", "hidden, from an earlier view");
  tree.file("make.py",
            "import zipfile\n"
            "z = zipfile.ZipFile('" + tree.path("a/CLOCKLIB.ZIP") + "', 'w')\n"
            "for name, text in [(r'C:\\etc\\passwd', 'fake'), (r'\\etc\\hostname', 'fake'),\n"
            "                   (r'x\\..\\..\\TOBRIX.DBF', 'not a catalogue'),\n"
            "                   ('NUL', 'a file called NUL\\r\\n'), ('.hidden', 'h'),\n"
            "                   ('d/.profile', 'p'), ('MAC.TXT', 'one\\rtwo\\rthree\\r')]:\n"
            "    z.writestr(name, text)\n"
            "z.close()\n");
  ASSERT_EQ(std::system(("python3 " + tree.path("make.py")).c_str()), 0);
  const auto before = everything(tree.path("d/prog"));

  Value zipfile = Value::character("CLOCKLIB.ZIP");
  answer("a:");
  // .hidden, .profile, MAC.TXT, NUL: read the last two, print NUL.
  term->queueKeys({key::kDown, key::kDown, key::kEnter, key::kEsc});
  term->queueKeys({key::kDown, key::kEnter, key::kEsc, 'p', key::kEsc});
  VIEW(zipfile);

  const auto& shots = term->shots;
  std::size_t list = 0, mac = 0, nul = 0;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    if (!list && cellsOf(shots[i], 2, 2, 8) == "Filename") list = i;
    if (cellsOf(shots[i], 0, 0, 3) == "one") mac = i;
    if (cellsOf(shots[i], 0, 0, 17) == "a file called NUL") nul = i;
  }
  ASSERT_GT(list, 0u);
  std::vector<std::string> items;
  for (int row = 4; row < 10; ++row) items.push_back(cellsOf(shots[list], row, 2, 12));
  EXPECT_EQ(items, (std::vector<std::string>{".hidden     ", ".profile    ", "MAC.TXT     ",
                                             "NUL         ", std::string(12, ' '),
                                             std::string(12, ' ')}));
  std::vector<std::string> notes;
  for (int row = 6; row < 14; ++row) {
    std::string text = cellsOf(shots[list], row, 40, 38);
    notes.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"Not in the list:", "not a plain file name, left out:",
                                             "C:\\etc\\passwd", "not a plain file name, left out:",
                                             "\\etc\\hostname", "not a plain file name, left out:",
                                             "x\\..\\..\\TOBRIX.DBF", ""}));
  ASSERT_GT(mac, 0u);  // lone carriage returns end the lines of a file without line feeds
  EXPECT_EQ(cellsOf(shots[mac], 1, 0, 3), "two");
  EXPECT_EQ(cellsOf(shots[mac], 2, 0, 5), "three");
  ASSERT_GT(nul, 0u);  // a file called NUL is that file
  EXPECT_EQ(tree.read("printed"), "a file called NUL\n");

  EXPECT_TRUE(namesIn(tree.path("d/prog/$.TMP")).empty());
  auto after = everything(tree.path("d/prog"));
  for (auto it = after.begin(); it != after.end();)
    it = it->first.starts_with("$.TMP") || it->first == "DEFAULT.MEM" ? after.erase(it) : ++it;
  auto expected = before;
  for (auto it = expected.begin(); it != expected.end();)
    it = it->first.starts_with("$.TMP") ? expected.erase(it) : ++it;
  EXPECT_EQ(after, expected);
}

// Sizes of a hundred million bytes and more no longer fit the eight columns
// in bytes, and are shown in kilobytes.
TEST_F(ArchiveFilesTest, ViewShowsLargeSizesInKilobytes) {
  product("CLOCKLIB");
  // 100 writes of 1000000 zero bytes make 100000000, nine digits and one too many. Divided by 1024
  // that is 97656.25, shown as 97656K. SMALL.TXT is 9 bytes.
  tree.file("make.py",
            "import zipfile\n"
            "z = zipfile.ZipFile('" + tree.path("a/CLOCKLIB.ZIP") +
                "', 'w', zipfile.ZIP_DEFLATED, compresslevel=1)\n"
                "with z.open('BIG.DAT', 'w') as f:\n"
                "    for i in range(100): f.write(bytes(1000000))\n"
                "z.writestr('SMALL.TXT', bytes(99999999 - 99999990))\n"
                "z.close()\n");
  ASSERT_EQ(std::system(("python3 " + tree.path("make.py")).c_str()), 0);
  Value zipfile = Value::character("CLOCKLIB.ZIP");
  answer("a:");
  term->queueKeys({key::kEsc});
  VIEW(zipfile);
  std::size_t list = 0;
  for (std::size_t i = 0; i < term->shots.size(); ++i)
    if (!list && cellsOf(term->shots[i], 2, 2, 8) == "Filename") list = i;
  ASSERT_GT(list, 0u);
  EXPECT_EQ(cellsOf(term->shots[list], 4, 2, 21), "BIG.DAT        97656K");
  EXPECT_EQ(cellsOf(term->shots[list], 5, 2, 21), "SMALL.TXT           9");
}

}  // namespace
}  // namespace tobrix
