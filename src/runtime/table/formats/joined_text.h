#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace tobrix::table {

class MemoFile;

// Fields of a record joined into one text, as the free-text filter searches
// them: character fields that lie side by side in the record, in that
// order, as one piece of it, each memo field on its own.
struct JoinStep {
  std::size_t offset;  // in the record, after the flag byte
  std::size_t length;
  bool memo;  // a memo field's pointer, whose text is appended
};

// Appends the joined text of `record` (its fields, after the flag byte) to
// `out`; a memo that cannot be read adds nothing, as do memos without a
// memo file.
void appendJoinedText(std::span<const JoinStep> plan, const char* record, MemoFile* memo,
                      std::string& out);

}  // namespace tobrix::table
