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
    if (!toMemo || !fromText) return;
    scratch.clear();
    if (from.type == 'M') {
      if (fromMemo) fromMemo->appendText(memoBlockNumber(bytes), scratch);
    } else {
      std::size_t end = bytes.find_last_not_of(' ');
      scratch.assign(bytes.substr(0, end == std::string_view::npos ? 0 : end + 1));
    }
    if (scratch.empty()) return;
    std::uint32_t block = toMemo->append(scratch);
    std::string number = std::to_string(block);
    if (number.size() <= width) {
      std::memcpy(out + width - number.size(), number.data(), number.size());
    }
    return;
  }
  if (to.type == 'C' && fromText) {
    if (from.type == 'M') {
      scratch.clear();
      if (fromMemo) fromMemo->appendText(memoBlockNumber(bytes), scratch);
      putText(scratch, out, width);
    } else {
      putText(bytes, out, width);
    }
    return;
  }
  if (to.type != from.type) return;
  if (to.type == 'N') {
    putText(formatNumber(parseNumber(bytes), to.length, to.decimals), out, width);
  } else {
    storageForm(to, bytes, scratch);
    putText(scratch, out, width);
  }
}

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
  const std::string sourceFile = withDefaultExtension(sourceName, ".DBF");
  auto source = DbfTable::open(sourceFile);
  std::unique_ptr<MemoFile> sourceMemo;
  if (source->hasMemoFields()) sourceMemo = MemoFile::open(withExtension(sourceFile, ".DBT"));

  DbfTable& table = target.table();
  File dbfOut = File::openExisting(target.fileName(), true);
  std::unique_ptr<MemoFile> memoOut;
  if (table.hasMemoFields())
    memoOut = MemoFile::open(withExtension(target.fileName(), ".DBT"), true);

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

struct Marker {
  std::uint32_t before = 0;    // catalogue records before the merge
  std::uint32_t supplied = 0;  // records in the supplement
};

// Empty when the marker cannot be read (cut short while being written).
std::optional<Marker> readMarker(std::string_view name) {
  File file = File::openExisting(name, false);
  char text[128] = {};
  std::size_t n = file.readAt(0, text, sizeof text - 1);
  std::string_view content(text, n);
  if (content.substr(0, kMarkerTag.size()) != kMarkerTag) return std::nullopt;
  content.remove_prefix(kMarkerTag.size());
  std::uint64_t numbers[2];
  for (std::uint64_t& number : numbers) {
    if (content.empty() || content[0] != '\n') return std::nullopt;
    content.remove_prefix(1);
    std::size_t digits = 0;
    number = 0;
    while (digits < content.size() && digits < 10 && content[digits] >= '0' &&
           content[digits] <= '9') {
      number = number * 10 + static_cast<unsigned>(content[digits] - '0');
      ++digits;
    }
    if (digits == 0 || number > 0xFFFFFFFFu) return std::nullopt;
    content.remove_prefix(digits);
  }
  if (content != "\n") return std::nullopt;
  return Marker{static_cast<std::uint32_t>(numbers[0]), static_cast<std::uint32_t>(numbers[1])};
}

void writeMarker(std::string_view name, const Marker& marker) {
  std::string text = std::string(kMarkerTag) + "\n" + std::to_string(marker.before) + "\n" +
                     std::to_string(marker.supplied) + "\n";
  File file = File::create(name);
  file.writeAt(0, text.data(), text.size());
  file.sync();
  syncDirectoryOf(file.hostPath());
}

void deleteSupplement(const std::string& supplementFile) {
  removeFile(supplementFile);
  removeFile(withExtension(supplementFile, ".DBT"));
}

}  // namespace

MergeOutcome mergeSupplement(WorkArea& catalogue, std::string_view supplement) {
  if (!catalogue.used()) throw RuntimeError(ErrorKind::DatabaseRequired);
  const std::string supplementFile = withDefaultExtension(supplement, ".DBF");
  const std::string marker = mergeMarkerName(catalogue.fileName());
  const bool pending = fileExists(supplementFile);
  if (fileExists(marker)) {
    std::optional<Marker> recorded = readMarker(marker);
    if (recorded) {
      const std::uint64_t count = catalogue.recordCount();
      if (!pending || count == std::uint64_t{recorded->before} + recorded->supplied) {
        if (pending) deleteSupplement(supplementFile);
        removeFile(marker);
        return MergeOutcome::Finished;
      }
      if (count != recorded->before) return MergeOutcome::Inconsistent;
    }
    removeFile(marker);
  }
  if (!pending) return MergeOutcome::NothingToMerge;

  std::uint32_t supplied = DbfTable::open(supplementFile)->recordCount();
  writeMarker(marker, Marker{catalogue.recordCount(), supplied});
  reached(MergeStep::MarkerWritten);
  appendFrom(catalogue, supplementFile);
  deleteSupplement(supplementFile);
  reached(MergeStep::SupplementDeleted);
  removeFile(marker);
  return MergeOutcome::Merged;
}

}  // namespace tobrix::table
