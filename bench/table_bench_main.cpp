// table-bench: the engine's side of the benchmarks that bench/run.sh runs
// against their peers. Each command prints "seconds=..." (or per-seek
// microseconds) and "maxrss_kb=...".
//   table-bench scan DIR       free-text filter over the whole catalogue, no match
//   table-bench index DIR      the seven index files of the index builder
//   table-bench seek DIR N     N SEEKs of random names in NAME.NTX
//   table-bench export DIR OUT COPY TO delimited
//   table-bench keyfiles DIR   writes each index's keys in record order to
//                              DIR/keys_NAME.txt, ... (input for sort)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/lang/expr.h"
#include "runtime/lang/memvars.h"
#include "runtime/table/area/table_copy.h"
#include "runtime/table/area/workspace.h"

namespace {

using namespace tobrix;
using namespace tobrix::table;
using Clock = std::chrono::steady_clock;

// Elapsed time rather than processor time, so waiting on the disk counts too. The steady clock is
// not moved by changes to the system time.
double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peak of the whole process since it started, in kilobytes on Linux. It never falls again, so
// a figure for one command needs a process of its own.
long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// With the filter set, goTop has to walk on to the first record that passes. When none does, that
// one call reads the whole catalogue, and eof=1 in the output confirms it; eof=0 means a match
// ended the walk early and the time covers only part of the table.
int scan(const std::string& dir) {
  Workspace& ws = Workspace::instance();
  WorkArea& area = ws.use(dir + "/TOBRIX.DBF", "KORVEN");
  // The filter looks TEXT up by name, so it has to exist before goTop evaluates the expression.
  memvars().declarePublic("TEXT") = Value::character("QZXJW");
  auto start = Clock::now();
  area.setFilter(
      "text$uppe(name+vendor+phones+catname+address1+address2+address3+country+price+type+"
      "descriptio+advert)");
  area.goTop();
  double seconds = since(start);
  std::printf("seconds=%.4f eof=%d\n", seconds, area.eof() ? 1 : 0);
  return 0;
}

// The time covers opening both tables and attaching NAME.NTX as well as building the indexes.
int index(const std::string& dir) {
  Workspace& ws = Workspace::instance();
  auto start = Clock::now();
  ws.select(1);
  WorkArea& catalogue = ws.use(dir + "/TOBRIX.DBF", "KORVEN");
  const char* keys[][2] = {{"uppe(type)", "TYPE"},     {"uppe(name)", "NAME"},
                           {"uppe(vendor)", "VENDOR"}, {"catname", "LIBNAME"},
                           {"reldate", "RELDATE"},     {"adddate", "ADDDATE"}};
  for (auto& k : keys) catalogue.indexOn(k[0], dir + "/" + k[1] + ".NTX");
  catalogue.setIndex(dir + "/NAME.NTX");
  ws.select(2);
  ws.use(dir + "/DBTYPES.DBF").indexOn("uppe(type)", dir + "/DBTYPES.NTX");
  std::printf("seconds=%.4f\n", since(start));
  return 0;
}

// Choosing and reading the names happens before the clock starts, so only the seeks are timed.
int seek(const std::string& dir, long count) {
  Workspace& ws = Workspace::instance();
  WorkArea& area = ws.use(dir + "/TOBRIX.DBF", "KORVEN");
  area.setIndex(dir + "/NAME.NTX");
  // Sought values: names taken from records spread over the table.
  std::vector<Value> sought;
  for (long i = 0; i < 1000; ++i) {
    // The stride scatters the picks, and the 1 is added because record numbers start at 1. With
    // 5000 records, i = 1 gives 7919 % 5000 + 1 = 2920 and i = 2 gives 839.
    area.goTo(static_cast<std::uint32_t>(1 + (i * 7919) % area.recordCount()));
    std::string name = area.field("name").text();
    // NAME.NTX is built on uppe(name), so the sought text must be in capitals to match its keys.
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // Prefixes of 4 to 11 characters, so that partial keys of several lengths are sought: i = 13
    // takes 4 + 5 = 9.
    sought.push_back(Value::character(name.substr(0, 4 + i % 8)));
  }
  long found = 0;
  auto start = Clock::now();
  // The 1000 prepared values are used in rotation, so seek number 1000 repeats the first.
  for (long i = 0; i < count; ++i) found += area.seek(sought[static_cast<std::size_t>(i % 1000)]);
  double seconds = since(start);
  std::printf("microseconds_per_seek=%.3f found=%ld\n", seconds * 1e6 / count, found);
  return 0;
}

int exportDelimited(const std::string& dir, const std::string& out) {
  WorkArea& area = Workspace::instance().use(dir + "/TOBRIX.DBF", "KORVEN");
  auto start = Clock::now();
  copyToText(area, out, TextFormat::Delimited);
  std::printf("seconds=%.4f\n", since(start));
  return 0;
}

// Prepares sort input and prints no time of its own. The tables are opened without an index, which
// leaves the walk in record order.
int keyFiles(const std::string& dir) {
  Workspace& ws = Workspace::instance();
  // The dates go through dtos, which gives year, month and day as digits, so sorting the lines as
  // text also sorts them by date.
  const char* keys[][3] = {
      {"TOBRIX", "uppe(type)", "TYPE"},       {"TOBRIX", "uppe(name)", "NAME"},
      {"TOBRIX", "uppe(vendor)", "VENDOR"},   {"TOBRIX", "catname", "LIBNAME"},
      {"TOBRIX", "dtos(reldate)", "RELDATE"}, {"TOBRIX", "dtos(adddate)", "ADDDATE"},
      {"DBTYPES", "uppe(type)", "DBTYPES"}};
  for (auto& k : keys) {
    WorkArea& area = ws.use(dir + "/" + k[0] + ".DBF");
    std::FILE* out = std::fopen((dir + "/keys_" + k[2] + ".txt").c_str(), "wb");
    if (!out) return 1;
    // Compiled once per table and evaluated for each record, with the same string reused for every
    // key.
    auto compiled = compileExpression(k[1]);
    std::string key;
    for (area.goTop(); !area.eof(); area.skip()) {
      evaluateInto(*compiled, key);
      key.push_back('\n');
      std::fwrite(key.data(), 1, key.size(), out);
    }
    std::fclose(out);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Stays 2 only when no command matched both its name and its argument count; the commands
  // themselves return 0 or 1.
  int status = 2;
  try {
    if (args.size() == 2 && args[0] == "scan") status = scan(args[1]);
    if (args.size() == 2 && args[0] == "index") status = index(args[1]);
    if (args.size() == 3 && args[0] == "seek") status = seek(args[1], std::atol(args[2].c_str()));
    if (args.size() == 2 && args[0] == "keyfiles") status = keyFiles(args[1]);
    if (args.size() == 3 && args[0] == "export") status = exportDelimited(args[1], args[2]);
  } catch (const RuntimeError& e) {
    std::cerr << "table-bench: " << e.description() << "\n";
    return 1;
  }
  if (status == 2) {
    std::cerr << "usage: table-bench scan|index|seek|export DIR [N|OUT]\n";
    return 2;
  }
  // Read after the command has finished, so the peak includes its work.
  std::printf("maxrss_kb=%ld\n", maxRssKb());
  return status;
}
