#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tobrix::table {

class WorkArea;

// The start-up merge of a supplement table into the catalogue, restartable
// after a kill at any moment without losing or doubling records or leaving
// dead space in the memo file.
//
// The whole supplement is read first (every record, every memo text); one
// that cannot be read gives the open error with its retry prompt before
// anything is written. Then a marker file beside the catalogue (same name,
// extension ".MRG") records the catalogue's record count, the supplement's,
// the memo file's size and counter, and a fingerprint of the catalogue.
// Then APPEND FROM runs (one commit, see append_from.h), then the
// supplement's .DBF and .DBT are deleted, and the marker last. On the next start a marker that is
// still there and belongs to the catalogue tells what happened:
//   - catalogue count = recorded count + supplement count: the records are
//     in; the deletion of the supplement files is finished;
//   - catalogue count = recorded count: nothing was committed; the memo file
//     is cut back to its recorded size and the merge is run again.
// A marker that matches neither count, whose fingerprint differs (the
// catalogue was replaced since), or that cannot be read (cut short while it
// was written, before any record was appended) is discarded and the
// supplement merged as usual. A marker of an older version, holding only
// the two counts, is still followed, without the cut.
enum class MergeOutcome {
  NothingToMerge,  // no supplement
  Merged,          // records appended, supplement deleted
  Finished,        // an interrupted merge was completed without appending again
};
// `catalogue` is the open catalogue, held exclusively ("exclusive required"
// otherwise; no index needs to be open);
// `supplement` names the supplement table ("MORERECS", ".DBF" added).
MergeOutcome mergeSupplement(WorkArea& catalogue, std::string_view supplement);

// The marker file name for a catalogue table name.
std::string mergeMarkerName(std::string_view catalogueFile);

// For tests: called after each step of the merge, so a test can stop it
// there (by throwing) as a kill would.
enum class MergeStep {
  SupplementChecked,  // read whole; nothing written or cut back yet
  MarkerWritten,
  MemosWritten,
  RecordsWritten,
  Committed,
  TableDeleted,  // the supplement's .DBF is gone, its .DBT not yet
  SupplementDeleted,
};
void setMergeStepHook(std::function<void(MergeStep)> hook);

}  // namespace tobrix::table
