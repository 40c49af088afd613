#include "runtime/table/formats/joined_text.h"

#include <cstdint>
#include <string_view>

#include "runtime/table/formats/memo_file.h"

namespace tobrix::table {

void appendJoinedText(std::span<const JoinStep> plan, const char* record, MemoFile* memo,
                      std::string& out) {
  for (const JoinStep& step : plan) {
    if (!step.memo) {
      out.append(record + step.offset, step.length);
      continue;
    }
    if (!memo) continue;
    // Memos met in record order mostly lie whole in the memo file's read
    // window already.
    const std::string_view pointer(record + step.offset, step.length);
    std::uint32_t block = 0;
    if (parseMemoPointer(pointer, block) && (block == 0 || memo->appendFromWindow(block, out))) {
      continue;
    }
    memo->readField(pointer, out);
  }
}

}  // namespace tobrix::table
