#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "runtime/table/area/table_copy.h"
#include "runtime/table/formats/ntx_builder.h"
#include "runtime/table/table_fixture.h"
#include "support/out_of_room.h"

namespace tobrix::table::testing {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 3000; ++i) {
      rows.push_back({"name " + std::to_string(i * 7919 % 3000), "a note", std::string(40, 'x')});
    }
    makeTable("T", {field("NAME", 'C', 10), field("NOTE", 'M', 10), field("PAD", 'C', 40)}, rows);
    makeTable("U", {field("NAME", 'C', 10)}, {{"u"}});
    char pattern[] = "/tmp/tobrix-outside-XXXXXX";
    outside_ = ::mkdtemp(pattern);
    writeFile(outside_ + "/mine", "someone else's file");
  }
  void TearDown() override {
    fs::remove_all(outside_);
    TableTest::TearDown();
  }
  // Every file of the folder and the one outside, but `except`.
  std::map<std::string, std::string> snapshot(const std::string& except) const {
    std::map<std::string, std::string> files{{"outside", readFile(outside_ + "/mine")}};
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != except) files[name] = entry.is_regular_file() ? readFile(entry.path()) : "?";
    }
    return files;
  }
  std::string outside_;
};

// An index file goes whole into the place of whatever was there, or, when
// that is an open table, memo or index by any name, is refused with the
// open error; nothing a link leads to is written.
TEST_F(OutputFileTest, AnIndexReplacesALinkOrRefusesAnOpenFile) {
  Workspace::instance().select(2);
  use("U").indexOn("name", path("U"));  // held open in another area
  Workspace::instance().select(1);
  WorkArea& area = use("T");
  area.indexOn("uppe(name)", path("X"));
  const std::string wanted = readFile(path("X.NTX"));
  // The very bytes the builder makes, page for page.
  NtxBuilder builder("uppe(name)", 10, 0);
  for (std::uint32_t r = 1; r <= area.table().recordCount(); ++r) {
    area.goTo(r);
    std::string key(area.table().fieldBytes(0));
    for (char& c : key) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    builder.add(key, r);
  }
  EXPECT_EQ(builder.build(), wanted);

  struct Plant {
    const char* what;
    std::function<void(const std::string&)> make;
    bool refused;
  };
  const Plant plants[] = {
      {"link to the table", [&](const std::string& p) { fs::create_symlink(path("T.DBF"), p); },
       true},
      {"link to the memo", [&](const std::string& p) { fs::create_symlink("T.DBT", p); }, true},
      {"link to an open index", [&](const std::string& p) { fs::create_symlink("U.NTX", p); },
       true},
      {"hard link to the memo",
       [&](const std::string& p) { fs::create_hard_link(path("T.DBT"), p); }, true},
      {"link to a file outside",
       [&](const std::string& p) { fs::create_symlink(outside_ + "/mine", p); }, false},
      {"dangling link", [&](const std::string& p) { fs::create_symlink(outside_ + "/new", p); },
       false},
  };
  for (const Plant& plant : plants) {
    fs::remove(path("X.NTX"));
    plant.make(path("X.NTX"));
    const auto before = snapshot("X.NTX");
    prompted_.clear();
    if (plant.refused) {
      EXPECT_THROW(area.indexOn("uppe(name)", path("X")), ProgramEnd) << plant.what;
      EXPECT_EQ(prompted_, "open error " + path("X.NTX") + " (16)") << plant.what;
    } else {
      area.indexOn("uppe(name)", path("X"));
      EXPECT_FALSE(fs::is_symlink(path("X.NTX"))) << plant.what;
      EXPECT_EQ(readFile(path("X.NTX")), wanted) << plant.what;
    }
    EXPECT_EQ(snapshot("X.NTX"), before) << plant.what;
    EXPECT_FALSE(fs::exists(outside_ + "/new")) << plant.what;
  }
}

// Until the new index is whole the old one stays: a full disk while it is
// written leaves the old file and nothing beside it.
TEST_F(OutputFileTest, AnIndexCutShortLeavesTheOldOne) {
  WorkArea& area = use("T");
  writeFile(path("X.NTX"), "the old index");
  const auto before = snapshot("");
  int asked = 0;
  ErrorPrompts prompts = errorPrompts();
  prompts.diskFullGoOn = [&](const RuntimeError& e) {
    ++asked;
    EXPECT_EQ(e.kind(), ErrorKind::DiskFull);
    return false;
  };
  setErrorPrompts(prompts);
  {
    tobrix::testing::FileSizeLimit limit(8192);
    EXPECT_THROW(area.indexOn("uppe(name)", path("X")), ProgramEnd);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(snapshot(""), before);
}

// Index files built together (the catalogue's seven at start-up), one
// after another on one processor or side by side on several: Y at a full
// disk writes the file again, and the build goes on when room was made
// meanwhile; with the disk still full the program ends, asked once, and
// never led on to an open error of the file that is missing.
TEST_F(OutputFileTest, IndexFilesOnAFullDiskAreWrittenAgainOnYOrTheProgramEnds) {
  WorkArea& area = use("T");
  const std::string a = path("A"), b = path("B"), c = path("C");
  const WorkArea::IndexOrder orders[] = {{"name", a}, {"pad+name", b}, {"uppe(name)", c}};
  area.indexOn(orders);
  std::map<std::string, std::string> whole;
  for (const char* name : {"A.NTX", "B.NTX", "C.NTX"}) whole[name] = readFile(path(name));
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  for (const bool oneProcessor : {true, false}) {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ::sched_setaffinity(0, sizeof one, oneProcessor ? &one : &all);
    for (const bool roomMade : {true, false}) {
      const std::string what = std::string(oneProcessor ? "one processor" : "several") +
                               (roomMade ? ", room made" : ", still full");
      for (const auto& [name, bytes] : whole) fs::remove(path(name));
      std::optional<tobrix::testing::FileSizeLimit> limit;
      int asked = 0, retried = 0;
      ErrorPrompts prompts = errorPrompts();
      prompts.diskFullGoOn = [&](const RuntimeError&) {
        ++asked;
        if (roomMade) limit.reset();
        return true;
      };
      prompts.retry = [&](const RuntimeError&) { return ++retried < 3; };
      setErrorPrompts(prompts);
      limit.emplace(whole["B.NTX"].size() / 2);
      bool ended = false;
      try {
        area.indexOn(orders);
      } catch (const ProgramEnd& end) {
        ended = true;
        ASSERT_TRUE(end.declined) << what;
        EXPECT_EQ(end.declined->kind(), ErrorKind::DiskFull) << what;
      }
      limit.reset();
      EXPECT_EQ(retried, 0) << what;
      EXPECT_EQ(ended, !roomMade) << what;
      if (roomMade) {
        EXPECT_EQ(asked, 1) << what;
        for (const auto& [name, bytes] : whole)
          EXPECT_TRUE(readFile(path(name)) == bytes) << what << ": " << name;
      }
    }
  }
  ::sched_setaffinity(0, sizeof all, &all);
}

// A terminal or printer is written straight, byte for byte; a write that
// fails for another reason than room (the printer went away) is named for
// what it is, not "disk full".
TEST_F(OutputFileTest, ADeviceIsWrittenStraightAndItsFailureNamed) {
  WorkArea& area = use("T");
  copyToText(area, path("WHOLE.DEL"), TextFormat::Delimited);
  const std::string whole = readFile(path("WHOLE.DEL"));
  ASSERT_GT(whole.size(), 100000u);  // more than a terminal holds unread
  for (const bool goesAway : {false, true}) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw;
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    fs::remove(path("DATABASE.DEL"));
    fs::create_symlink(::ttyname(slave), path("DATABASE.DEL"));
    std::string received;
    std::thread reader([&] {
      char buffer[4096];
      for (;;) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        if (goesAway || received.size() >= whole.size()) break;
      }
      if (goesAway) ::close(master);
    });
    try {
      copyToText(area, path("DATABASE.DEL"), TextFormat::Delimited);
      EXPECT_FALSE(goesAway);
    } catch (const OutputIncomplete& e) {
      EXPECT_TRUE(goesAway);
      EXPECT_EQ(e.kind(), ErrorKind::WriteError);
      EXPECT_EQ(e.description(), "write error " + path("DATABASE.DEL") + " (5)");
    }
    reader.join();
    if (!goesAway) {
      EXPECT_EQ(received, whole);
      ::close(master);
    }
    ::close(slave);
    EXPECT_TRUE(fs::is_symlink(path("DATABASE.DEL")));
  }
}

}  // namespace
}  // namespace tobrix::table::testing
