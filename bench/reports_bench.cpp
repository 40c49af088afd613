// reports-bench: one listing or export of the reports menu over the
// catalogue in DIR, written into DIR as the menu writes it, for
// bench/reports.sh. Prints "seconds=..." and "maxrss_kb=...".
//   reports-bench typelist|disklist|columnar|delimited DIR [--library]
// --library sets the filter of the answer L first.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/dos_file_system.h"
#include "reports/disklist.h"
#include "reports/exports.h"
#include "runtime/lang/error.h"
#include "runtime/lang/memvars.h"
#include "runtime/table/area/workspace.h"
#include "runtime/terminals/headless_terminal.h"

namespace {

using namespace tobrix;
using Clock = std::chrono::steady_clock;

long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--library")) {
    std::cerr << "usage: reports-bench typelist|disklist|columnar|delimited DIR [--library]\n";
    return 2;
  }
  if (::chdir(args[1].c_str()) != 0) {
    std::perror(args[1].c_str());
    return 1;
  }
  try {
    host::DosFileSystem::instance().reload();
    useHeadlessTerminal();
    memvars().declarePublic("TITLE") = Value::character("Tobrix Products Directory");
    table::Workspace& workspace = table::Workspace::instance();
    workspace.use("TOBRIX", "KORVEN");
    if (args.size() == 3) workspace.current().setFilter("disknum<>0");
    const auto start = Clock::now();
    if (args[0] == "typelist") {
      DISKLIST();
    } else if (args[0] == "disklist") {
      listByDiskNumber();
    } else if (args[0] == "columnar") {
      exportColumnar();
    } else if (args[0] == "delimited") {
      exportDelimited();
    } else {
      std::cerr << "reports-bench: unknown report " << args[0] << "\n";
      return 2;
    }
    std::printf("seconds=%.4f\n", std::chrono::duration<double>(Clock::now() - start).count());
  } catch (const RuntimeError& e) {
    std::cerr << "reports-bench: " << e.description() << "\n";
    return 1;
  }
  std::printf("maxrss_kb=%ld\n", maxRssKb());
  return 0;
}
