// merge_probe DIR: merges DIR/MORERECS into DIR/TOBRIX as the start-up does,
// for tests that kill a real process part-way. With TOBRIX_KILL_AT=N it
// kills itself with SIGKILL when the merge reaches step N (MergeStep order).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/lang/error.h"
#include "runtime/table/append_from.h"
#include "runtime/table/workspace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: merge_probe DIR\n");
    return 2;
  }
  tobrix::ErrorPrompts prompts;
  prompts.retry = [](const tobrix::RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return false;
  };
  prompts.diskFullGoOn = prompts.retry;
  tobrix::setErrorPrompts(prompts);
  if (const char* at = std::getenv("TOBRIX_KILL_AT")) {
    const int step = std::atoi(at);
    tobrix::table::setMergeStepHook([step](tobrix::table::MergeStep now) {
      if (static_cast<int>(now) == step) ::raise(SIGKILL);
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
