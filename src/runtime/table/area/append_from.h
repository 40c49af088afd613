#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tobrix::table {

class WorkArea;

// APPEND FROM: one new record in `target` per record of the table `source`
// (".DBF" added), in its stored order, fields copied by name (others stay
// blank; fields the target lacks are dropped), memo texts copied into the
// target's memo file. Returns the number of records appended.
//
// It is one commit: the memo texts are written first, then the records past
// the current end, both are put on the disk, and only then the header's
// record count is updated (and put on the disk). A process killed before
// that leaves the table as it was (the bytes past the count are not part of
// it); killed after, every record is in. `target` must be held exclusively
// ("exclusive required" otherwise).
//
// The commit's steps are told to `reached` as each is done: the supplement
// merge passes them on to the hook its kill tests stop it with.
enum class AppendStep {
  MemosWritten,    // the memo texts are on the disk
  RecordsWritten,  // the records past the end are on the disk, not yet counted
  Committed,       // the header counts them
};
std::uint32_t appendFrom(WorkArea& target, std::string_view source,
                         const std::function<void(AppendStep)>& reached = {});

}  // namespace tobrix::table
