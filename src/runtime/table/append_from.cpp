#include "runtime/table/append_from.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/lang/value.h"
#include "runtime/table/dbf_reader.h"
#include "runtime/table/field_value.h"
#include "runtime/table/file_io.h"
#include "runtime/table/memo_file.h"
#include "runtime/table/work_area.h"

namespace tobrix::table {

namespace {

std::function<void(MergeStep)>& stepHook() {
  static std::function<void(MergeStep)> hook;
  return hook;
}

void reached(MergeStep step) {
  if (stepHook()) stepHook()(step);
}

// Fills exactly width bytes: longer text loses its tail, and "AB" in a width of 4 is followed by
// two blanks.
void putText(std::string_view text, char* to, std::size_t width) {
  std::size_t n = std::min(width, text.size());
  std::memcpy(to, text.data(), n);
  std::memset(to + n, ' ', width - n);
}

// Copies one source field into the target record.
void copyField(const FieldDescriptor& from, std::string_view bytes, MemoFile* fromMemo,
               const FieldDescriptor& to, char* out, MemoFile* toMemo, std::string& scratch) {
  const auto width = static_cast<std::size_t>(to.length);
  const bool fromText = from.type == 'C' || from.type == 'M';
  if (to.type == 'M') {
    // Returning early leaves the blanks the record was built with, which is how a memo field
    // without a text looks.
    if (!toMemo || !fromText) return;
    scratch.clear();
    if (from.type == 'M') {
      if (fromMemo) fromMemo->appendField(bytes, scratch);
    } else {
      // Trailing blanks are only the field's padding. An all-blank field gives npos and so an
      // empty memo, which takes up no block.
      std::size_t end = bytes.find_last_not_of(' ');
      scratch.assign(bytes.substr(0, end == std::string_view::npos ? 0 : end + 1));
    }
    if (scratch.empty()) return;
    std::uint32_t block = toMemo->append(scratch);
    std::string number = std::to_string(block);
    // Right-justified over the blanks already there: block 42 in a field of 10 goes into bytes 8
    // and 9, counted from 0.
    if (number.size() <= width) {
      std::memcpy(out + width - number.size(), number.data(), number.size());
    }
    return;
  }
  if (to.type == 'C' && fromText) {
    if (from.type == 'M') {
      scratch.clear();
      if (fromMemo) fromMemo->appendField(bytes, scratch);
      putText(scratch, out, width);
    } else {
      putText(bytes, out, width);
    }
    return;
  }
  if (to.type != from.type) return;
  if (to.type == 'N') {
    // Parsed and formatted again rather than copied, because the two fields may differ in length
    // and decimals.
    putText(formatNumber(parseNumber(bytes), to.length, to.decimals), out, width);
  } else {
    storageForm(to, bytes, scratch);
    putText(scratch, out, width);
  }
}

// The date at offset 1 and the count at offset 4 are neighbours, so a single 7-byte write updates
// both. The year is stored less 1900: 2024 becomes 124.
void writeHeaderCount(File& file, std::uint32_t count) {
  CivilDate d = dateFromJulian(today());
  unsigned char head[8];
  head[0] = static_cast<unsigned char>(std::clamp(d.year - 1900, 0, 255));
  head[1] = static_cast<unsigned char>(d.month);
  head[2] = static_cast<unsigned char>(d.day);
  writeLe32(head + 3, count);
  file.writeAt(dbf::kDateOffset, head, 7);
}

}  // namespace

void setMergeStepHook(std::function<void(MergeStep)> hook) { stepHook() = std::move(hook); }

std::uint32_t appendFrom(WorkArea& target, std::string_view sourceName) {
  if (!target.used()) throw RuntimeError(ErrorKind::DatabaseRequired);
  // The records go in past the end with no record locks: nobody else may
  // have the table open meanwhile.
  if (!target.table().heldExclusively()) throw RuntimeError(ErrorKind::ExclusiveRequired);
  const std::string sourceFile = withDefaultExtension(sourceName, ".DBF");
  auto source = DbfTable::open(sourceFile);
  std::unique_ptr<MemoFile> sourceMemo;
  if (source->hasMemoFields()) {
    sourceMemo = MemoFile::open(withExtension(sourceFile, ".DBT"), false, source->memoFormat());
  }

  DbfTable& table = target.table();
  File dbfOut = File::openExisting(target.fileName(), true);
  std::unique_ptr<MemoFile> memoOut;
  if (table.hasMemoFields())
    memoOut = MemoFile::open(withExtension(target.fileName(), ".DBT"), true, table.memoFormat());

  // Which source field feeds each target field.
  const FieldList& to = table.fields();
  std::vector<int> from(to.size());
  for (std::size_t i = 0; i < to.size(); ++i) from[i] = source->fieldIndex(to[i].name);

  const std::uint32_t base = table.recordCount();
  const std::size_t recordLength = table.recordLength();
  const std::uint64_t start =
      table.headerLength() + static_cast<std::uint64_t>(base) * recordLength;
  std::vector<char> batch;
  std::uint64_t written = 0;
  std::string scratch;
  const std::uint32_t count = source->recordCount();
  for (std::uint32_t r = 1; r <= count; ++r) {
    source->read(r);
    std::size_t at = batch.size();
    batch.resize(at + recordLength, ' ');
    char* record = batch.data() + at;
    for (std::size_t i = 0; i < to.size(); ++i) {
      if (from[i] < 0) continue;
      const FieldDescriptor& f = source->fields()[static_cast<std::size_t>(from[i])];
      copyField(f, source->fieldBytes(from[i]), sourceMemo.get(), to[i], record + 1 + to[i].offset,
                memoOut.get(), scratch);
    }
    if (batch.size() >= 64 * 1024) {
      dbfOut.writeAt(start + written, batch.data(), batch.size());
      written += batch.size();
      batch.clear();
    }
  }
  if (memoOut) {
    memoOut->flush();
    memoOut->sync();
  }
  reached(MergeStep::MemosWritten);
  batch.push_back(static_cast<char>(dbf::kFileEnd));
  dbfOut.writeAt(start + written, batch.data(), batch.size());
  written += batch.size();
  dbfOut.sync();
  reached(MergeStep::RecordsWritten);
  // The commit: from here on the new records are part of the table.
  writeHeaderCount(dbfOut, base + count);
  dbfOut.sync();
  reached(MergeStep::Committed);
  dbfOut.truncate(start + written);
  dbfOut.close();

  target.reopenAfterAppend();
  if (count > 0) {
    target.goTo(base + count);
  } else {
    target.goTop();
  }
  return count;
}

std::string mergeMarkerName(std::string_view catalogueFile) {
  return withExtension(catalogueFile, ".MRG");
}

namespace {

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

std::string memoFileOf(WorkArea& catalogue) { return withExtension(catalogue.fileName(), ".DBT"); }

// The catalogue as a marker records it: the memo file's size and counter,
// and a fingerprint of what no merge changes (the table's header apart from
// its date and count, its descriptors, its last record, the memo file's last
// block). A marker whose fingerprint differs was left by another catalogue.
Marker currentState(WorkArea& catalogue, std::uint32_t before, std::uint32_t supplied,
                    std::uint64_t memoSize) {
  Marker marker{before, supplied, true};
  DbfTable& table = catalogue.table();
  Fingerprint print;
  File dbf = File::openExisting(catalogue.fileName(), false);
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

MergeOutcome mergeSupplement(WorkArea& catalogue, std::string_view supplement) {
  if (!catalogue.used()) throw RuntimeError(ErrorKind::DatabaseRequired);
  // Finishing or undoing a merge is only sound while no other program can
  // be in the middle of one: the catalogue must be held exclusively.
  if (!catalogue.table().heldExclusively()) throw RuntimeError(ErrorKind::ExclusiveRequired);
  const std::string supplementFile = withDefaultExtension(supplement, ".DBF");
  const std::string marker = mergeMarkerName(catalogue.fileName());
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
  writeMarker(marker,
              currentState(catalogue, catalogue.recordCount(), supplied, memoFileSize(catalogue)));
  reached(MergeStep::MarkerWritten);
  appendFrom(catalogue, supplementFile);
  deleteSupplement(supplementFile);
  reached(MergeStep::SupplementDeleted);
  removeFile(marker);
  return MergeOutcome::Merged;
}

}  // namespace tobrix::table
