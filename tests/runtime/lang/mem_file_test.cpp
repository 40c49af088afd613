/*
 * Saves variables to memory files and restores them, checking the bytes themselves, the calls that
 * work on real files, and the name masks. Expected bytes are put together by hand with record(),
 * so a mistake shared by encodeMemoryFile and decodeMemoryFile would still show. The fixture
 * supplies an empty directory and clears the variable store and the error prompts, which belong to
 * the whole process. Failure tests install prompts that note the question and answer it: declining
 * a retry ends in ProgramEnd, while going on after a full disk lets saveMemory return.
 */
#include "runtime/lang/mem_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/memvars.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;

// One record as the layout gives it, built by hand.
std::string record(const std::string& name, unsigned char type, unsigned char low,
                   unsigned char high, const std::string& value) {
  // The header starts as zeros, so a name of up to ten characters is followed by its terminator
  // before the type byte at offset 11.
  std::string header(32, '\0');
  // Replacing exactly as many bytes as the name has keeps the header at 32 bytes.
  header.replace(0, name.size(), name);
  header[11] = static_cast<char>(type);
  // For text these two bytes are the low and high half of the length; for a number they are width
  // and decimals, so 12.5 with width 6 and 2 decimals has 6 and 2 here.
  header[16] = static_cast<char>(low);
  header[17] = static_cast<char>(high);
  return header + value;
}

std::string doubleBytes(double d) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &d, 8);  // the test machines are little-endian, as the file is
  return out;
}

// A file that cannot be opened reads as an empty string, so it shows up as a failed comparison
// with the expected bytes.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const std::string& bytes) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the caller uses it.
  std::ofstream(path, std::ios::binary) << bytes;
}

class MemFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memvars().clear();
    // The process id keeps test programs running at the same time out of each other's files; a
    // leftover directory with the same id is removed first.
    dir_ = fs::temp_directory_path() / ("tobrix-mem-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    memvars().clear();
    fs::remove_all(dir_);
    // A test's prompts capture its local variables by reference, and those are gone by now, so the
    // prompts must not outlive the test.
    setErrorPrompts({});
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(MemFileTest, SaveWritesTheLayoutByteForByte) {
  ProcedureFrame main("KORVENTA");
  memvars().declarePublic("DEFZIP");
  memvars().declarePublic("DEFZIPDRIV");
  memvars().declarePublic("DEFWORK");
  memvars().declarePublic("DEFZIPDIR");
  memvars().assign("DEFZIP", Value::character("D:\\ZIPS\\"));
  memvars().assign("DEFWORK", Value::character("C:\\WORK"));
  memvars().assign("DEFNUM", Value::numeric(12.5, 6, 2));
  memvars().assign("DEFDATE", Value::date(julianFromDate(1996, 2, 29)));
  memvars().assign("DEFEMPTY", Value::date(0));
  memvars().assign("DEFNIL", Value());              // no record for NIL
  memvars().assign("TEXT", Value::character("x"));  // does not match
  saveMemory(path("DEFAULT"), "DEF*");

  std::string expected = record("DEFZIP", 0xC3, 9, 0, std::string("D:\\ZIPS\\") + '\0') +
                         record("DEFZIPDRIV", 0xCC, 1, 0, std::string(1, '\0')) +
                         record("DEFWORK", 0xC3, 8, 0, std::string("C:\\WORK") + '\0') +
                         record("DEFZIPDIR", 0xCC, 1, 0, std::string(1, '\0')) +
                         record("DEFNUM", 0xCE, 6, 2, doubleBytes(12.5)) +
                         record("DEFDATE", 0xC4, 1, 0, doubleBytes(2450143)) +
                         record("DEFEMPTY", 0xC4, 1, 0, doubleBytes(0)) + "\x1A";
  EXPECT_EQ(readAll(dir_ / "DEFAULT.MEM"), expected);
  // A single directory entry shows that saving left no temporary file beside the result.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // With except set, the mask names what to leave out, so TEXT alone is written.
  saveMemory(path("OTHER.SAV"), "DEF*", /*except=*/true);  // name keeps its extension
  EXPECT_EQ(readAll(dir_ / "OTHER.SAV"),
            record("TEXT", 0xC3, 2, 0, std::string("x") + '\0') + "\x1A");
}

TEST_F(MemFileTest, LongTextUsesTheHighLengthByte) {
  std::string text(300, 'a');
  std::string bytes = encodeMemoryFile({{"DEFZIP", Value::character(text)}});
  // 300 characters and the closing zero make 301 = 1 * 256 + 45, so the low byte is 45 and the
  // high byte 1. Decoding has to join the two and drop the zero again.
  EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 301 & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[17]), 301 >> 8);
  auto back = decodeMemoryFile(bytes);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value.text(), text);
}

TEST_F(MemFileTest, RestoreAssignsWhatItFindsAndTouchesNothingElse) {
  writeAll(dir_ / "DEFAULT.MEM", record("DEFZIP", 0xC3, 4, 0, std::string("A:\\") + '\0') +
                                     record("DEFZIPDRIV", 0xCC, 1, 0, std::string(1, '\0')) +
                                     record("NEWONE", 0xCE, 3, 0, doubleBytes(7)) + "\x1A" +
                                     "trailing junk");
  ProcedureFrame main("KORVENTA");
  memvars().declarePublic("DEFZIP");
  memvars().declarePublic("DEFWORK");
  memvars().assign("DEFWORK", Value::character("keep"));
  memvars().declarePublic("DEFZIPDRIV");
  // Starts as text to show that restoring replaces the type along with the value: it comes back as
  // logical false.
  memvars().assign("DEFZIPDRIV", Value::character("overwritten"));
  {
    ProcedureFrame startup("STARTUP");
    restoreMemory(path("default"));  // case-blind name, extension added
  }
  EXPECT_EQ(memvars().get("DEFZIP").text(), "A:\\");
  EXPECT_EQ(memvars().get("DEFWORK").text(), "keep");
  ASSERT_TRUE(memvars().get("DEFZIPDRIV").isLogical());
  EXPECT_FALSE(memvars().get("DEFZIPDRIV").flag());
  // Unknown to every procedure: a private of the main procedure, so it
  // outlives the procedure that restored it.
  ASSERT_TRUE(memvars().exists("NEWONE"));
  EXPECT_EQ(memvars().get("NEWONE").number(), 7);
  EXPECT_EQ(memvars().get("NEWONE").width(), 3);
}

TEST_F(MemFileTest, DamagedFilesKeepWhatCameBeforeTheDamage) {
  std::string good = record("DEFZIP", 0xC3, 2, 0, std::string("x") + '\0');
  // Each tail follows one sound record, which must survive alone. The zero length case has another
  // sound record after the bad one, so decoding has to stop at the damage and not skip past it.
  // The eleven letters of ABCDEFGHIJK fill bytes 0 to 10 and leave no room for a terminator, and
  // 0xFF, 0xFF claims 65535 bytes of text where 5 exist.
  const struct {
    const char* what;
    std::string tail;
  } cases[] = {
      {"no end mark", ""},
      {"incomplete header", std::string(31, 'A')},
      {"unknown type", record("BAD", 'C', 2, 0, std::string("x") + '\0')},
      {"text past the end", record("BAD", 0xC3, 0xFF, 0xFF, "short")},
      {"zero text length", record("BAD", 0xC3, 0, 0, "") + good},
      {"number cut short", record("BAD", 0xCE, 10, 0, "1234")},
      {"name without end", record("ABCDEFGHIJK", 0xCC, 1, 0, std::string(1, '\1'))},
      {"empty name", record("", 0xCC, 1, 0, std::string(1, '\1'))},
      {"name of garbage", record("A B", 0xCC, 1, 0, std::string(1, '\1'))},
      {"name with a leading digit", record("1AB", 0xCC, 1, 0, std::string(1, '\1'))},
      {"not a number", record("BAD", 0xCE, 10, 0, doubleBytes(std::nan("")))},
      {"date out of range", record("BAD", 0xC4, 1, 0, doubleBytes(-5))},
  };
  for (const auto& c : cases) {
    auto vars = decodeMemoryFile(good + c.tail);
    ASSERT_EQ(vars.size(), 1u) << c.what;
    EXPECT_EQ(vars[0].name, "DEFZIP") << c.what;
    EXPECT_EQ(vars[0].value.text(), "x") << c.what;
  }
  EXPECT_TRUE(decodeMemoryFile("").empty());
  EXPECT_TRUE(decodeMemoryFile("\x1A").empty());
}

TEST_F(MemFileTest, RandomBytesNeverCrash) {
  // The fixed seed gives the same 2000 rounds on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  // Starting from a valid file lets damaged input get as far as the values of the four types,
  // where pure noise would mostly fail at the first header.
  std::string base = encodeMemoryFile({{"DEFZIP", Value::character("D:\\")},
                                       {"DEFNUM", Value::numeric(3)},
                                       {"DEFDATE", Value::date(2450000)},
                                       {"DEFLOG", Value::logical(true)}});
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = base;
    int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    // The modulus is one more than the size, so the cut can leave anything from no bytes to all of
    // them and does not lengthen the file.
    bytes.resize(random() % (bytes.size() + 1));
    for (const SavedVariable& v : decodeMemoryFile(bytes)) {
      EXPECT_LE(v.name.size(), 10u);
      EXPECT_FALSE(v.value.isNil());
    }
  }
}

TEST_F(MemFileTest, RoundTripOfEveryType) {
  // The text is built with an explicit length of 4 because it contains a zero byte; decoding must
  // go by the stored length and not stop at the first zero.
  std::vector<SavedVariable> vars = {
      {"C", Value::character(std::string("a\0b\xFF", 4))},
      {"N", Value::numeric(-1.25, 8, 2)},
      {"D", Value::date(julianFromDate(2026, 12, 21))},
      {"E", Value::date(0)},
      {"T", Value::logical(true)},
  };
  auto back = decodeMemoryFile(encodeMemoryFile(vars));
  ASSERT_EQ(back.size(), vars.size());
  EXPECT_EQ(back[0].value.text(), vars[0].value.text());
  // Exact comparison is right here: the number travels as the eight bytes of its double, without
  // passing through decimal text.
  EXPECT_EQ(back[1].value.number(), -1.25);
  EXPECT_EQ(back[1].value.width(), 8);
  EXPECT_EQ(back[1].value.decimals(), 2);
  EXPECT_EQ(back[2].value.julian(), vars[2].value.julian());
  EXPECT_EQ(back[3].value.julian(), 0);
  EXPECT_TRUE(back[4].value.flag());
}

TEST_F(MemFileTest, OpenFailuresGoToTheRetryPrompt) {
  std::vector<std::string> asked;
  ErrorPrompts prompts;
  prompts.retry = [&](const RuntimeError& e) {
    asked.push_back(e.description());
    // Answering false declines the retry, and the failed call then throws ProgramEnd.
    return false;
  };
  setErrorPrompts(prompts);
  EXPECT_THROW(restoreMemory(path("MISSING")), ProgramEnd);
  EXPECT_THROW(saveMemory(path("NODIR/DEFAULT"), "DEF*"), ProgramEnd);
  // A named pipe is refused at once, not waited on for a writer.
  ASSERT_EQ(::mkfifo(path("PIPE.MEM").c_str(), 0600), 0);
  EXPECT_THROW(restoreMemory(path("PIPE")), ProgramEnd);
  // Three failed calls give three questions, so none of them asks again after a no.
  ASSERT_EQ(asked.size(), 3u);
  // The description carries the full path with the added extension, and a number that differs with
  // the cause: 2 for the absent file, 22 for the pipe.
  EXPECT_EQ(asked[0], "open error " + path("MISSING") + ".MEM (2)");
  EXPECT_EQ(asked[1].substr(0, 11), "open error ");
  EXPECT_EQ(asked[2], "open error " + path("PIPE") + ".MEM (22)");
}

TEST_F(MemFileTest, SaveReplacesTheOldFile) {
  // The old file is far longer than the new one of 32 + 2 + 1 = 35 bytes, so any remainder of it
  // would show.
  writeAll(dir_ / "DEFAULT.MEM", std::string(1000, 'x'));
  memvars().assign("DEFZIP", Value::character("x"));
  saveMemory(path("DEFAULT.MEM"), "DEF*");
  EXPECT_EQ(readAll(dir_ / "DEFAULT.MEM"),
            record("DEFZIP", 0xC3, 2, 0, std::string("x") + '\0') + "\x1A");
}

// A file size limit makes the write fail the way a full disk does.
TEST_F(MemFileTest, FullDiskLeavesTheOldFileWhole) {
  std::string old = encodeMemoryFile({{"DEFZIP", Value::character("old")}});
  writeAll(dir_ / "DEFAULT.MEM", old);
  memvars().assign("DEFZIP", Value::character(std::string(5000, 'n')));
  int asked = 0;
  ErrorPrompts prompts;
  prompts.diskFullGoOn = [&](const RuntimeError& e) {
    ++asked;
    EXPECT_EQ(e.kind(), ErrorKind::DiskFull);
    return true;  // Y: the program goes on without the file
  };
  setErrorPrompts(prompts);
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write returns an error instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowering just the soft limit lets an unprivileged process raise it again afterwards. The new
  // file would need 32 + 5001 + 1 = 5034 bytes, well over 1000.
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for the whole process, so it is lifted right after this call, before the
  // checks below write any output of their own.
  saveMemory(path("DEFAULT"), "DEF*");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(asked, 1);
  // The failed save may leave neither a shortened DEFAULT.MEM nor a partly written second file.
  EXPECT_EQ(readAll(dir_ / "DEFAULT.MEM"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST(MaskTest, Wildcards) {
  // A star stands for any run of characters, also an empty one, so DEF matches DEF*. A question
  // mark takes exactly one, so A*?C needs three characters and AC fails. Without wildcards the
  // whole name has to match, and an empty mask matches any name.
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"DEFZIP", "DEF*", true}, {"DEF", "DEF*", true},    {"XDEF", "DEF*", false},
      {"DEFZIP", "def*", true}, {"DEFZIP", "D?F*", true}, {"DEFZIP", "*ZIP", true},
      {"DEFZIP", "DEF", false}, {"ANY", "", true},        {"ABC", "A*C", true},
      {"AC", "A*?C", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << c.mask;
}

}  // namespace
}  // namespace tobrix
