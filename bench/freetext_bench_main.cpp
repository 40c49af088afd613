// The free-text search's whole pass over a catalogue, as choice 8 makes it
// (the filter on TOBRIX in record order), timed by the caller as a process.
//   freetext-bench pass DIR TEXT     the pass; prints the records that match
//   freetext-bench matches DIR TEXT  every matching record number, one a line
//   freetext-bench lines DIR OUT     the catalogue's bytes with a line break
//                                    after each record, for grep: each
//                                    record as stored, then the blocks of its
//                                    memos as stored (end marks and padding)
// TEXT is the search text as the filter reads it (choice 8 upper-cases what
// is typed; here it is taken as it stands).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/lang/error.h"
#include "runtime/lang/memvars.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/memo_file.h"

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
  DbfTable& table = area.table();
  std::FILE* memo = std::fopen((dir + "/TOBRIX.DBT").c_str(), "rb");
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (memo == nullptr || file == nullptr) return 1;
  std::vector<int> memoFields;
  for (std::size_t i = 0; i < table.fields().size(); ++i)
    if (table.fields()[i].type == 'M') memoFields.push_back(static_cast<int>(i));
  std::vector<char> block(dbt::kBlockSize);
  for (area.goTop(); !area.eof(); area.skip()) {
    std::fwrite(table.record(), 1, table.recordLength(), file);
    for (int field : memoFields) {
      const std::uint32_t first = memoBlockNumber(table.fieldBytes(field));
      if (first == 0) continue;
      // Whole blocks, up to the one that holds the end mark.
      std::fseek(memo, static_cast<long>(first * dbt::kBlockSize), SEEK_SET);
      std::size_t got = 0;
      while ((got = std::fread(block.data(), 1, block.size(), memo)) > 0) {
        std::fwrite(block.data(), 1, got, file);
        if (std::memchr(block.data(), dbt::kEndMark, got) != nullptr) break;
      }
    }
    std::fputc('\n', file);
  }
  std::fclose(memo);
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
