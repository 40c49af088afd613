// merge_probe DIR: merges DIR/MORERECS into DIR/TOBRIX as the start-up does,
// for tests that kill a real process part-way. With TOBRIX_KILL_AT=N it
// kills itself with SIGKILL when the merge reaches step N (MergeStep order);
// with TOBRIX_STOP_AT=N it stops itself there (SIGSTOP) until continued.
// An open error is answered N, or with TOBRIX_RETRY=1 Y (every 20 ms, for at
// most 20 seconds), as a user waiting for another program would. With
// TOBRIX_NO_LOCKS=1 the file system has no locks to give (ENOLCK).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/data_file.h"
#include "runtime/lang/error.h"
#include "runtime/table/area/merge_supplement.h"
#include "runtime/table/area/workspace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: merge_probe DIR\n");
    return 2;
  }
  tobrix::ErrorPrompts prompts;
  const bool retry = std::getenv("TOBRIX_RETRY") != nullptr;
  prompts.retry = [retry, tries = 0](const tobrix::RuntimeError& e) mutable {
    std::fprintf(stderr, "%s Retry? (Y/N)\n", e.message().c_str());
    if (!retry || ++tries > 1000) return false;
    ::usleep(20000);
    return true;
  };
  prompts.diskFullGoOn = [](const tobrix::RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return false;
  };
  tobrix::setErrorPrompts(prompts);
  if (std::getenv("TOBRIX_NO_LOCKS") != nullptr) tobrix::host::setLockServiceMissing(true);
  const char* kill = std::getenv("TOBRIX_KILL_AT");
  const char* stop = std::getenv("TOBRIX_STOP_AT");
  if (kill || stop) {
    const int step = std::atoi(kill ? kill : stop);
    const int signal = kill ? SIGKILL : SIGSTOP;
    tobrix::table::setMergeStepHook([step, signal](tobrix::table::MergeStep now) {
      if (static_cast<int>(now) == step) ::raise(signal);
    });
  }
  const std::string dir = argv[1];
  try {
    auto& area = tobrix::table::Workspace::instance().use(dir + "/TOBRIX");
    tobrix::table::mergeSupplement(area, dir + "/MORERECS");
  } catch (const tobrix::RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 1;
  } catch (const tobrix::ProgramEnd& end) {
    return end.status;
  }
  return 0;
}
