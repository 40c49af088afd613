// Reads arbitrary bytes as an index file: walks it forwards and backwards and
// seeks a few keys. Bad offsets, counts and sizes must raise "index file
// corrupted"; a walk must end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input_file.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/dbf_writer.h"
#include "runtime/table/formats/index_key.h"
#include "runtime/table/formats/ntx_index.h"

using namespace tobrix;
using namespace tobrix::table;

namespace {
void walk(NtxIndex& index) {
  NtxCursor cursor(index);
  std::string previous;
  for (bool on = cursor.first(); on; on = cursor.next()) previous.assign(cursor.key());
  for (bool on = cursor.last(); on; on = cursor.prev()) previous.assign(cursor.key());
  const char* sought[] = {"", "A", "M", "ZZZZ", "\xff"};
  for (const char* s : sought) {
    if (cursor.seek([&](std::string_view key, std::uint32_t) { return -compareSought(s, key); })) {
      cursor.next();
      cursor.prev();
      cursor.prev();
    }
  }
}
// A small table the index is laid over, made once.
const std::string& tableName() {
  static const std::string name = [] {
    std::string base = fuzz::scratchPath("table");
    DbfWriter writer(base + ".DBF", {makeField("NAME", 'C', 12)});
    for (int i = 0; i < 60; ++i) {
      writer.set(0, std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
      writer.add();
    }
    writer.finish();
    return base + ".DBF";
  }();
  return name;
}

// Moves a work area over the index with the record numbers it holds, as the
// browser would: every movement, SEEK with and without SOFTSEEK, GOTO + SKIP.
void moveOver(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 1024) return;
  bytes.replace(22, 5, std::string("name\0", 5));
  static const std::string indexName = fuzz::scratchPath("index") + ".NTX";
  fuzz::writeFile(indexName, bytes);
  Workspace& ws = Workspace::instance();
  WorkArea& area = ws.current();
  area.open(tableName());
  area.setIndex(indexName);
  for (area.goTop(); !area.eof(); area.skip()) {
  }
  for (area.goBottom(); !area.bof(); area.skip(-1)) {
  }
  area.goTo(7);
  area.skip(3);
  area.skip(-5);
  ws.setSoftSeek(size % 2 == 0);
  area.seek(Value::character("C"));
  area.skip(-1);
  area.seek(Value::character(""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    NtxIndex index(fuzz::inputFile(data, size));
    walk(index);
  } catch (const RuntimeError&) {
  }
  fuzz::answerNoToPrompts();
  try {
    moveOver(data, size);
  } catch (const RuntimeError&) {
  } catch (const ProgramEnd&) {
  }
  Workspace::instance().closeAll();
  return 0;
}
