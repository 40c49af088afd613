// Reads arbitrary bytes as a memo file of either kind; the first bytes choose
// which block numbers a table would ask for, and give one memo field's ten
// characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input_file.h"
#include "runtime/table/formats/memo_file.h"

using namespace tobrix;
using namespace tobrix::table;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (MemoFormat format : {MemoFormat::DBase3, MemoFormat::DBase4}) {
    try {
      MemoFile memo(fuzz::inputFile(data, size), format);
      std::string text;
      for (std::size_t i = 4; i + 2 <= size && i < 24; i += 2) {
        std::uint32_t block = static_cast<std::uint32_t>(data[i] | (data[i + 1] << 8)) % 4096;
        // A reader that goes on never meets an error for a damaged memo,
        // and reads the same text the strict one does when it succeeds.
        text.clear();
        const bool whole = memo.readText(block, text);
        if (!whole && text.size() > 0 && text.size() != dbt::kMaxMemoBytes) std::abort();
        std::string strict;
        try {
          memo.appendText(block, strict);
          if (!whole || strict != text) std::abort();
        } catch (const RuntimeError&) {
          if (whole) std::abort();
        }
        text.clear();
        if (memo.readText(block, text, 16) && text.size() > 16) std::abort();
      }
      if (size >= 34) {
        text.clear();
        memo.readField(std::string_view(reinterpret_cast<const char*>(data) + 24, 10), text);
      }
    } catch (const RuntimeError&) {
    }
  }
  return 0;
}
