#include "runtime/table/area/merge_supplement.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/lang/value.h"
#include "runtime/table/area/append_from.h"
#include "runtime/table/area/work_area.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/memo_file.h"
#include "runtime/table/io/dos_names.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/little_endian.h"

namespace tobrix::table {

std::string mergeMarkerName(std::string_view catalogueFile) {
  return withExtension(catalogueFile, ".MRG");
}

namespace {

std::function<void(MergeStep)>& stepHook() {
  static std::function<void(MergeStep)> hook;
  return hook;
}

void reached(MergeStep step) {
  if (stepHook()) stepHook()(step);
}

constexpr std::string_view kMarkerTag = "TOBRIX MERGE";

// What the merge leaves beside the catalogue before it appends anything.
// The memo file is only ever added to, past `memoSize`, and only its
// counter (the first four bytes) is rewritten, so cutting it back to
// `memoSize` and `memoNextFree` undoes an append that was not committed.
struct Marker {
  std::uint32_t before = 0;    // catalogue records before the merge
  std::uint32_t supplied = 0;  // records in the supplement
  // Absent in markers of older versions, which only held the two counts.
  bool hasMemoState = false;
  std::uint64_t memoSize = 0;      // memo file's size before the merge (0: none)
  std::uint32_t memoNextFree = 0;  // its next-free counter then
  std::uint64_t fingerprint = 0;   // of the catalogue bytes a merge never changes
};

// Empty when the marker cannot be read: cut short while it was written, or
// not a marker at all.
std::optional<Marker> readMarker(std::string_view name) {
  File file = File::openExisting(name, false);
  char text[256] = {};
  std::size_t n = file.readAt(0, text, sizeof text - 1);
  std::string_view content(text, n);
  if (content.substr(0, kMarkerTag.size()) != kMarkerTag) return std::nullopt;
  content.remove_prefix(kMarkerTag.size());
  std::vector<std::uint64_t> numbers;
  while (content.size() > 1 && content[0] == '\n') {
    content.remove_prefix(1);
    std::size_t digits = 0;
    std::uint64_t number = 0;
    while (digits < content.size() && digits < 19 && content[digits] >= '0' &&
           content[digits] <= '9') {
      number = number * 10 + static_cast<unsigned>(content[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    numbers.push_back(number);
    content.remove_prefix(digits);
  }
  if (content != "\n" || (numbers.size() != 2 && numbers.size() != 5)) return std::nullopt;
  if (numbers[0] > 0xFFFFFFFFu || numbers[1] > 0xFFFFFFFFu) return std::nullopt;
  Marker marker{static_cast<std::uint32_t>(numbers[0]), static_cast<std::uint32_t>(numbers[1])};
  if (numbers.size() == 5) {
    if (numbers[3] > 0xFFFFFFFFu) return std::nullopt;
    marker.hasMemoState = true;
    marker.memoSize = numbers[2];
    marker.memoNextFree = static_cast<std::uint32_t>(numbers[3]);
    marker.fingerprint = numbers[4];
  }
  return marker;
}

void writeMarker(std::string_view name, const Marker& marker) {
  std::string text = std::string(kMarkerTag) + "\n" + std::to_string(marker.before) + "\n" +
                     std::to_string(marker.supplied) + "\n" + std::to_string(marker.memoSize) +
                     "\n" + std::to_string(marker.memoNextFree) + "\n" +
                     std::to_string(marker.fingerprint) + "\n";
  File file = File::create(name);
  file.writeAt(0, text.data(), text.size());
  file.sync();
  syncDirectoryOf(file.hostPath());
}

void deleteSupplement(const std::string& supplementFile) {
  removeFile(supplementFile);
  reached(MergeStep::TableDeleted);
  removeFile(withExtension(supplementFile, ".DBT"));
}

// Reads every record of the supplement and every memo text it points to, so
// that a damaged supplement is found before anything is appended. Raises the
// open error that names the damaged file.
void checkSupplement(const std::string& supplementFile) {
  auto source = DbfTable::open(supplementFile);
  std::unique_ptr<MemoFile> memo;
  if (source->hasMemoFields()) {
    memo = MemoFile::open(withExtension(supplementFile, ".DBT"), false, source->memoFormat());
  }
  std::vector<int> memoFields;
  for (std::size_t i = 0; i < source->fields().size(); ++i) {
    if (source->fields()[i].type == 'M') memoFields.push_back(static_cast<int>(i));
  }
  std::string text;
  for (std::uint32_t r = 1; r <= source->recordCount(); ++r) {
    source->read(r);
    for (int f : memoFields) {
      text.clear();
      memo->appendField(source->fieldBytes(f), text);
    }
  }
}

class Fingerprint {
 public:
  void add(const File& file, std::uint64_t from, std::uint64_t to) {
    char buffer[4096];
    while (from < to) {
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, to - from));
      std::size_t got = file.readAt(from, buffer, want);
      for (std::size_t i = 0; i < got; ++i) {
        hash_ = (hash_ ^ static_cast<unsigned char>(buffer[i])) * 1099511628211u;
      }
      if (got < want) return;
      from += got;
    }
  }
  // Kept below 2^63 so the marker's decimal stays short.
  std::uint64_t value() const { return hash_ >> 1; }

 private:
  std::uint64_t hash_ = 14695981039346656037u;
};

std::string memoFileOf(WorkArea& catalogue) { return catalogue.besideTable(".DBT"); }

// The catalogue as a marker records it: the memo file's size and counter,
// and a fingerprint of what no merge changes (the table's header apart from
// its date and count, its descriptors, its last record, the memo file's last
// block). A marker whose fingerprint differs was left by another catalogue.
Marker currentState(WorkArea& catalogue, std::uint32_t before, std::uint32_t supplied,
                    std::uint64_t memoSize) {
  Marker marker{before, supplied, true};
  DbfTable& table = catalogue.table();
  Fingerprint print;
  File dbf = File::openExisting(catalogue.besideTable(".DBF"), false);
  print.add(dbf, 0, 1);
  print.add(dbf, 8, std::min<std::uint64_t>(table.headerLength(), 8192));
  if (before > 0) {
    std::uint64_t last = table.headerLength() + std::uint64_t{before - 1} * table.recordLength();
    print.add(dbf, last, last + table.recordLength());
  }
  if (table.hasMemoFields()) {
    File dbt = File::openExisting(memoFileOf(catalogue), false);
    unsigned char counter[4] = {};
    dbt.readAt(0, counter, 4);
    marker.memoSize = memoSize;
    marker.memoNextFree = readLe32(counter);
    print.add(dbt, std::max<std::uint64_t>(4, memoSize >= 512 ? memoSize - 512 : 0), memoSize);
  }
  marker.fingerprint = print.value();
  return marker;
}

std::uint64_t memoFileSize(WorkArea& catalogue) {
  if (!catalogue.table().hasMemoFields()) return 0;
  return File::openExisting(memoFileOf(catalogue), false).size();
}

// Whether the marker was written for this catalogue as it stands: the memo
// file is still at least as long as it was and the fingerprint matches.
// Markers of older versions are taken by their counts alone.
bool belongs(WorkArea& catalogue, const Marker& marker) {
  if (!marker.hasMemoState) return true;
  if (memoFileSize(catalogue) < marker.memoSize) return false;
  Marker now = currentState(catalogue, marker.before, marker.supplied, marker.memoSize);
  return now.fingerprint == marker.fingerprint;
}

// Cuts the memo file back to where it stood before an append that was not
// committed, counter included, so the blocks it had written are gone.
void cutMemoFileBack(WorkArea& catalogue, const Marker& marker) {
  if (!marker.hasMemoState || !catalogue.table().hasMemoFields()) return;
  File dbt = File::openExisting(memoFileOf(catalogue), true);
  if (dbt.size() > marker.memoSize) dbt.truncate(marker.memoSize);
  unsigned char counter[4];
  writeLe32(counter, marker.memoNextFree);
  dbt.writeAt(dbt::kNextFreeOffset, counter, 4);
  dbt.sync();
  dbt.close();
  catalogue.reopenAfterAppend();
}

}  // namespace

void setMergeStepHook(std::function<void(MergeStep)> hook) { stepHook() = std::move(hook); }

MergeOutcome mergeSupplement(WorkArea& catalogue, std::string_view supplement) {
  if (!catalogue.used()) throw RuntimeError(ErrorKind::DatabaseRequired);
  // Finishing or undoing a merge is only sound while no other program can
  // be in the middle of one: the catalogue must be held exclusively.
  if (!catalogue.table().heldExclusively()) throw RuntimeError(ErrorKind::ExclusiveRequired);
  const std::string supplementFile = withDefaultExtension(supplement, ".DBF");
  const std::string marker = mergeMarkerName(catalogue.besideTable(".DBF"));
  const bool pending = fileExists(supplementFile);
  std::optional<Marker> unfinished;
  if (fileExists(marker)) {
    std::optional<Marker> recorded = readMarker(marker);
    const std::uint64_t count = catalogue.recordCount();
    if (recorded && belongs(catalogue, *recorded)) {
      const std::uint64_t after = std::uint64_t{recorded->before} + recorded->supplied;
      if (count == after && (recorded->supplied > 0 || !pending)) {
        // The records are in: only the clean-up was cut short.
        deleteSupplement(supplementFile);
        reached(MergeStep::SupplementDeleted);
        removeFile(marker);
        return MergeOutcome::Finished;
      }
      if (count == recorded->before) unfinished = recorded;
    }
    // Anything else was left by another catalogue or is damaged: it says
    // nothing about this one.
    if (!unfinished) removeFile(marker);
  }
  if (!pending) {
    if (unfinished) {
      cutMemoFileBack(catalogue, *unfinished);
      removeFile(marker);
    }
    return MergeOutcome::NothingToMerge;
  }

  // A supplement that cannot be read whole is reported before anything is
  // written, so declining the retry leaves the catalogue as it was.
  withRetry([&] { checkSupplement(supplementFile); });
  reached(MergeStep::SupplementChecked);
  if (unfinished) cutMemoFileBack(catalogue, *unfinished);

  std::uint32_t supplied = DbfTable::open(supplementFile)->recordCount();
  const Marker before =
      currentState(catalogue, catalogue.recordCount(), supplied, memoFileSize(catalogue));
  writeMarker(marker, before);
  reached(MergeStep::MarkerWritten);
  bool committed = false;
  // A merge that fails before its commit (a read error, N at a prompt)
  // leaves no memo blocks that no record points to: the memo file goes
  // back to where it stood. Should that fail too, the marker does it on
  // the next start, as after a kill.
  auto undo = [&] {
    if (committed) return;
    try {
      cutMemoFileBack(catalogue, before);
      removeFile(marker);
    } catch (...) {
    }
  };
  try {
    appendFrom(catalogue, supplementFile, [&](AppendStep step) {
      switch (step) {
        case AppendStep::MemosWritten: reached(MergeStep::MemosWritten); break;
        case AppendStep::RecordsWritten: reached(MergeStep::RecordsWritten); break;
        case AppendStep::Committed:
          committed = true;
          reached(MergeStep::Committed);
          break;
      }
    });
  } catch (const RuntimeError&) {
    undo();
    throw;
  } catch (const ProgramEnd&) {
    undo();
    throw;
  }
  deleteSupplement(supplementFile);
  reached(MergeStep::SupplementDeleted);
  removeFile(marker);
  return MergeOutcome::Merged;
}

}  // namespace tobrix::table
