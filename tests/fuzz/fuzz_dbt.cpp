// Reads arbitrary bytes as a memo file of either kind; the first bytes choose
// which block numbers a table would ask for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "runtime/table/memo_file.h"

using namespace tobrix;
using namespace tobrix::table;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (MemoFormat format : {MemoFormat::DBase3, MemoFormat::DBase4}) {
    try {
      MemoFile memo(fuzz::inputFile(data, size), format);
      std::string text;
      for (std::size_t i = 4; i + 2 <= size && i < 24; i += 2) {
        std::uint32_t block = static_cast<std::uint32_t>(data[i] | (data[i + 1] << 8)) % 4096;
        text.clear();
        try {
          memo.appendText(block, text);
        } catch (const RuntimeError&) {
        }
      }
      memo.appendText(1, text);
    } catch (const RuntimeError&) {
    }
  }
  return 0;
}
