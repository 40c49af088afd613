// The supplement merge killed with SIGKILL in a real process, at each of its
// steps and at moments spread over a large merge, then run again: the
// catalogue must come out exactly as one clean merge leaves it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "runtime/table/area/merge_supplement.h"
#include "runtime/table/table_fixture.h"

extern char** environ;

namespace tobrix::table::testing {
namespace {

namespace fs = std::filesystem;

class MergeKillTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    probe_ = std::string(TOBRIX_BINARY_DIR) + "/merge_probe";
    if (!fs::exists(probe_)) GTEST_SKIP() << "merge_probe not built";
    fs::create_directory(path("base"));
    writeTable("base/TOBRIX", 500, 'c');
    writeTable("base/MORERECS", 20000, 's');
  }

  // A table of `count` records whose memos are 600 bytes or more (two
  // blocks each), so the merge writes a memo file of some size.
  void writeTable(const std::string& name, int count, char fill) {
    const FieldList fields = {field("NAME", 'C', 12), field("DESCRIPTIO", 'M', 10),
                              field("DISKNUM", 'N', 3)};
    DbfWriter writer(path(name + ".DBF"), fields);
    auto memo = MemoFile::create(path(name + ".DBT"));
    for (int r = 1; r <= count; ++r) {
      writer.set(0, fill + std::to_string(r));
      writer.setMemoBlock(1, memo->append(std::string(600 + r % 300, fill) + std::to_string(r)));
      writer.setNumber(2, r % 1000);
      writer.add();
    }
    memo->flush();
    writer.finish();
  }

  void freshCopy(const std::string& dir) {
    fs::remove_all(path(dir));
    fs::copy(path("base"), path(dir));
  }

  pid_t start(const std::string& dir, int killAtStep = -1) {
    return start(dir, killAtStep < 0 ? std::vector<std::string>{}
                                     : std::vector<std::string>{"TOBRIX_KILL_AT=" +
                                                                std::to_string(killAtStep)});
  }
  // With more environment variables, and the standard error to a file.
  pid_t start(const std::string& dir, const std::vector<std::string>& more,
              const std::string& errorsTo = "/dev/null") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), more.begin(), more.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string target = path(dir);
    char* argv[] = {probe_.data(), target.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, probe_.c_str(), &actions, nullptr, argv, envp.data()), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static std::string stepVariable(const char* name, MergeStep step) {
    return std::string(name) + "=" + std::to_string(static_cast<int>(step));
  }
  // Waits until the process has stopped itself.
  static bool stopped(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
  }
  static int wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  void runToEnd(const std::string& dir) {
    int status = wait(start(dir));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // The catalogue files with the table's date of last update left out.
  struct Result {
    std::string dbf, dbt;
    bool operator==(const Result&) const = default;
  };
  Result result(const std::string& dir) {
    Result r{readFile(path(dir + "/TOBRIX.DBF")), readFile(path(dir + "/TOBRIX.DBT"))};
    if (r.dbf.size() > 4) r.dbf.replace(1, 3, "YMD");
    return r;
  }
  void expectAsClean(const std::string& dir, const Result& clean) {
    Result got = result(dir);
    EXPECT_EQ(got.dbt.size(), clean.dbt.size());
    EXPECT_EQ(got.dbf.size(), clean.dbf.size());
    EXPECT_TRUE(got == clean);
    for (const char* left : {"MORERECS.DBF", "MORERECS.DBT", "TOBRIX.MRG"})
      EXPECT_FALSE(fs::exists(path(dir + "/" + left))) << left;
  }

  std::string probe_;
};

TEST_F(MergeKillTest, KilledAnywhereAndRunAgainEndsAsOneCleanMerge) {
  freshCopy("clean");
  auto began = std::chrono::steady_clock::now();
  runToEnd("clean");
  const auto took = std::chrono::steady_clock::now() - began;
  const Result clean = result("clean");

  // At each step of the merge, including between the two deletions.
  for (int step = static_cast<int>(MergeStep::MarkerWritten);
       step <= static_cast<int>(MergeStep::SupplementDeleted); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    freshCopy("run");
    int status = wait(start("run", step));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    runToEnd("run");
    expectAsClean("run", clean);
  }

  // Twice in a row at moments spread over the merge, as a user who gives up
  // on a slow start more than once would.
  for (double share : {0.05, 0.25, 0.5, 0.75, 0.95}) {
    SCOPED_TRACE("at " + std::to_string(share));
    freshCopy("run");
    for (int kill = 0; kill < 2; ++kill) {
      pid_t pid = start("run");
      std::this_thread::sleep_for(took * share);
      ::kill(pid, SIGKILL);
      wait(pid);
    }
    runToEnd("run");
    expectAsClean("run", clean);
  }
}

// A second program started on the catalogue while the first is merging: it
// must meet the catalogue in use (open error 32, offered for retry), touch
// nothing, and get in once the first has ended. Left to go on, it would
// take the merge for one cut short, and cut the memo file back under the
// first one's committed records. The same where the file system has no
// locks to give (a lock file stands in), also after a first program that
// was killed and left its lock file behind.
TEST_F(MergeKillTest, ASecondProgramWaitsForTheFirstsMergeAndChangesNothing) {
  freshCopy("clean");
  runToEnd("clean");
  const Result clean = result("clean");
  for (const bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "locks" : "no lock service");
    const std::vector<std::string> noLocks =
        locks ? std::vector<std::string>{} : std::vector<std::string>{"TOBRIX_NO_LOCKS=1"};
    auto with = [&](std::vector<std::string> more) {
      more.insert(more.end(), noLocks.begin(), noLocks.end());
      return more;
    };
    freshCopy("run");
    if (!locks) {
      EXPECT_TRUE(WIFSIGNALED(
          wait(start("run", with({stepVariable("TOBRIX_KILL_AT", MergeStep::MarkerWritten)})))));
      EXPECT_TRUE(fs::exists(path("run/TOBRIX.DBF.LCK")));
    }

    pid_t first = start("run", with({stepVariable("TOBRIX_STOP_AT", MergeStep::MarkerWritten)}));
    ASSERT_TRUE(stopped(first));
    // One that answers N at once; then one that answers Y until it gets in,
    // and stops, as the first one did, where it would go on to undo the merge.
    const std::string declined = path("declined.txt"), waited = path("waited.txt");
    EXPECT_EQ(wait(start("run", with({}), declined)), 1 << 8);
    const std::string inUse = "open error " + path("run") + "/TOBRIX.DBF (32) Retry? (Y/N)";
    EXPECT_NE(readFile(declined).find(inUse), std::string::npos) << readFile(declined);
    pid_t second = start(
        "run",
        with({"TOBRIX_RETRY=1", stepVariable("TOBRIX_STOP_AT", MergeStep::SupplementChecked)}),
        waited);
    for (int i = 0; i < 500 && readFile(waited).find(inUse) == std::string::npos; ++i) {
      int status = 0;
      if (::waitpid(second, &status, WUNTRACED | WNOHANG) == second) {
        ADD_FAILURE() << "the second program went on with the merge";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(first, SIGCONT);
    EXPECT_EQ(wait(first), 0);
    ::kill(second, SIGCONT);
    EXPECT_EQ(wait(second), 0);
    expectAsClean("run", clean);
    EXPECT_FALSE(fs::exists(path("run/TOBRIX.DBF.LCK")));
  }
}

}  // namespace
}  // namespace tobrix::table::testing
