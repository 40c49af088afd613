#include "host/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "host/temp_tree.h"

namespace tobrix::host {
namespace {

using testing::TempTree;

// Whether a process is gone, or dead and only waiting to be reaped.
bool ended(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::string stat = TempTree::readHost("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z"))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

pid_t pidIn(const TempTree& tree, const std::string& name) {
  return static_cast<pid_t>(std::atol(tree.read(name).c_str()));
}

// A command runs in a process group of its own, and what it leaves running
// in that group ends with it.
TEST(ProcessTest, ACommandRunsInAGroupOfItsOwnAndLeavesNothingBehind) {
  TempTree tree;
  const ProcessResult r = runProcess(
      {"/bin/sh", "-c",
       "cd '" + tree.root() + "' && cut -d' ' -f5 /proc/$$/stat > group && echo $$ > shell && "
       "{ sleep 30 & echo $! > left; }"});
  EXPECT_EQ(r.startError, 0);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(tree.read("group"), tree.read("shell"));
  EXPECT_NE(pidIn(tree, "group"), ::getpgrp());
  EXPECT_TRUE(ended(pidIn(tree, "left")));
}

// A signal that ends the program, met while a command runs (here from a
// timer, as from a handler), ends the command and everything it started,
// also in a session of its own; nothing more is started after it. Run in a
// child process, whose program the signal then ends.
TEST(ProcessTest, AnEndingSignalEndsTheCommandAndAllItStarted) {
  TempTree tree;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGALRM, [](int) { endCommandForSignal(SIGTERM); });
    itimerval soon{};
    soon.it_value.tv_usec = 500'000;
    ::setitimer(ITIMER_REAL, &soon, nullptr);
    const ProcessResult r = runProcess(
        {"/bin/sh", "-c",
         "cd '" + tree.root() + "' && setsid sh -c 'echo $$ > away; exec sleep 30' & "
         "cd '" + tree.root() + "' && echo $$ > near; exec sleep 30"});
    int failed = 0;
    if (r.exitStatus != 128 + SIGKILL) failed |= 1;
    if (pendingEndingSignal() != SIGTERM) failed |= 2;
    for (const char* name : {"near", "away"}) {
      const pid_t pid = pidIn(tree, name);
      if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) failed |= 4;
    }
    if (runProcess({"/bin/true"}).startError != EINTR) failed |= 8;
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 status, 2 signal, 4 a process left, 8 started again";
}

}  // namespace
}  // namespace tobrix::host
