// The free-text search's whole pass over a catalogue, as choice 8 makes it
// (the filter on TOBRIX in record order), timed by the caller as a process.
//   freetext-bench pass DIR TEXT     the pass; prints the records that match
//   freetext-bench matches DIR TEXT  every matching record number, one a line
//   freetext-bench lines DIR OUT     the twelve fields the search reads, one
//                                    record a line: the same bytes for grep
// TEXT is the search text as the filter reads it (choice 8 upper-cases what
// is typed; here it is taken as it stands).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/lang/error.h"
#include "runtime/lang/expr.h"
#include "runtime/lang/memvars.h"
#include "runtime/table/workspace.h"

namespace {

using namespace tobrix;
using namespace tobrix::table;

constexpr const char* kFields =
    "name+vendor+phones+catname+address1+address2+address3+country+price+type+descriptio+advert";

WorkArea& catalogue(const std::string& dir, const std::string& text) {
  WorkArea& area = Workspace::instance().use(dir + "/TOBRIX.DBF", "KORVEN");
  memvars().declarePublic("TEXT") = Value::character(text);
  area.setFilter(std::string("text$uppe(") + kFields + ")");
  return area;
}

int pass(const std::string& dir, const std::string& text, bool list) {
  WorkArea& area = catalogue(dir, text);
  long matches = 0;
  for (area.goTop(); !area.eof(); area.skip()) {
    ++matches;
    if (list) std::printf("%u\n", area.recno());
  }
  if (!list) std::printf("matches=%ld\n", matches);
  return 0;
}

int lines(const std::string& dir, const std::string& out) {
  WorkArea& area = Workspace::instance().use(dir + "/TOBRIX.DBF", "KORVEN");
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) return 1;
  auto joined = compileExpression(kFields);
  std::string line;
  for (area.goTop(); !area.eof(); area.skip()) {
    evaluateInto(*joined, line);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), file);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 2;
  try {
    if (args.size() == 3 && args[0] == "pass") status = pass(args[1], args[2], false);
    if (args.size() == 3 && args[0] == "matches") status = pass(args[1], args[2], true);
    if (args.size() == 3 && args[0] == "lines") status = lines(args[1], args[2]);
  } catch (const RuntimeError& e) {
    std::cerr << "freetext-bench: " << e.description() << "\n";
    return 1;
  }
  if (status == 2) std::cerr << "usage: freetext-bench pass|matches|lines DIR TEXT|OUT\n";
  return status;
}
