#pragma once

#include <cstdint>
#include <functional>
#include <string>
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
// it); killed after, every record is in.
std::uint32_t appendFrom(WorkArea& target, std::string_view source);

// The start-up merge of a supplement table into the catalogue, restartable
// after a kill at any moment without losing or doubling records.
//
// Beside the catalogue (same name, extension ".MRG") a marker file records,
// before anything is appended, the catalogue's record count and the
// supplement's. Then APPEND FROM runs (one commit, above), then the
// supplement's .DBF and .DBT are deleted, then the marker. On the next start
// a marker that is still there tells what happened:
//   - supplement gone: the merge had finished; the marker is removed;
//   - catalogue count = recorded count + supplement count: the records are
//     in; only the deletion of the supplement is finished;
//   - catalogue count = recorded count: nothing was committed; the merge is
//     run again;
//   - any other count: the files were changed by someone else; nothing is
//     touched (MergeOutcome::Inconsistent) so no record is lost or doubled.
// A marker that cannot be read was cut short while it was written, before
// any record was appended; it is ignored.
enum class MergeOutcome {
  NothingToMerge,  // no supplement
  Merged,          // records appended, supplement deleted
  Finished,        // an interrupted merge was completed without appending again
  Inconsistent,    // marker and files disagree; left as they are
};
// `catalogue` is the open catalogue (no index needs to be open);
// `supplement` names the supplement table ("MORERECS", ".DBF" added).
MergeOutcome mergeSupplement(WorkArea& catalogue, std::string_view supplement);

// The marker file name for a catalogue table name.
std::string mergeMarkerName(std::string_view catalogueFile);

// For tests: called after each step of the merge, so a test can stop it
// there (by throwing) as a kill would.
enum class MergeStep { MarkerWritten, MemosWritten, RecordsWritten, Committed, SupplementDeleted };
void setMergeStepHook(std::function<void(MergeStep)> hook);

}  // namespace tobrix::table
