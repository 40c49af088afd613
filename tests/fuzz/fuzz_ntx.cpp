// Reads arbitrary bytes as an index file: walks it forwards and backwards and
// seeks a few keys. Bad offsets, counts and sizes must raise "index file
// corrupted"; a walk must end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input_file.h"
#include "runtime/table/index_key.h"
#include "runtime/table/ntx_index.h"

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    NtxIndex index(fuzz::inputFile(data, size));
    walk(index);
  } catch (const RuntimeError&) {
  }
  return 0;
}
