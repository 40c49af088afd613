/*
 * Copies the records of a source table onto the end of an open work area, matching fields by name
 * and converting them where their types allow. Records are built in memory, written in batches
 * past the counted records, and become part of the table only when the header's count is
 * rewritten. Memo texts go to the target's memo file while the records are built, so each record
 * can hold its block number. The order memo file, records, header, each synced before the next,
 * keeps an interrupted append invisible to readers of the table.
 */
#include "runtime/table/area/append_from.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/lang/value.h"
#include "runtime/table/area/work_area.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/field_value.h"
#include "runtime/table/formats/memo_file.h"
#include "runtime/table/io/dos_names.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/little_endian.h"

namespace tobrix::table {

namespace {

// Fills exactly `width` bytes: at width 4, "AB" gets two blanks after it and "ABCDEF" is cut to
// "ABCD".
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
    // Returning without writing leaves the field blank, since the caller hands over a record
    // already filled with blanks.
    if (!toMemo || !fromText) return;
    scratch.clear();
    if (from.type == 'M') {
      if (fromMemo) fromMemo->appendField(bytes, scratch);
    } else {
      std::size_t end = bytes.find_last_not_of(' ');
      scratch.assign(bytes.substr(0, end == std::string_view::npos ? 0 : end + 1));
    }
    // A blank text takes no memo block.
    if (scratch.empty()) return;
    std::uint32_t block = toMemo->append(scratch);
    std::string number = std::to_string(block);
    if (number.size() <= width) {
      // Right-aligned: block 37 in a field 10 wide fills the last two bytes, and the eight before
      // keep their blanks.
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
  // Beyond the text and memo pairs above, differing types are not converted, so a number aimed at
  // a character field leaves it blank.
  if (to.type != from.type) return;
  if (to.type == 'N') {
    // Parsed and formatted anew because length and decimals may differ between the two tables.
    putText(formatNumber(parseNumber(bytes), to.length, to.decimals), out, width);
  } else {
    storageForm(to, bytes, scratch);
    putText(scratch, out, width);
  }
}

// Date and count lie side by side in the header, so one write of seven bytes updates both. The
// year is stored as an offset from 1900: 2024 becomes 124.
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

std::uint32_t appendFrom(WorkArea& target, std::string_view sourceName,
                         const std::function<void(AppendStep)>& reached) {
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
  File dbfOut = File::openExisting(target.besideTable(".DBF"), true);
  std::unique_ptr<MemoFile> memoOut;
  if (table.hasMemoFields())
    memoOut = MemoFile::open(target.besideTable(".DBT"), true, table.memoFormat());

  // Which source field feeds each target field.
  const FieldList& to = table.fields();
  std::vector<int> from(to.size());
  for (std::size_t i = 0; i < to.size(); ++i) from[i] = source->fieldIndex(to[i].name);

  const std::uint32_t base = table.recordCount();
  const std::size_t recordLength = table.recordLength();
  // With a 100-byte header, 50-byte records and a count of 3, writing starts at 250, on top of the
  // old end mark.
  const std::uint64_t start =
      table.headerLength() + static_cast<std::uint64_t>(base) * recordLength;
  std::vector<char> batch;
  std::uint64_t written = 0;
  std::string scratch;
  const std::uint32_t count = source->recordCount();
  for (std::uint32_t r = 1; r <= count; ++r) {
    source->read(r);
    std::size_t at = batch.size();
    // The blank fill also sets byte 0, the deletion mark, so a source record marked deleted
    // arrives unmarked.
    batch.resize(at + recordLength, ' ');
    // Taken after the resize, which may move the buffer.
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
  // A callback that throws ends the append here, with the header's count still the old one.
  if (reached) reached(AppendStep::MemosWritten);
  batch.push_back(static_cast<char>(dbf::kFileEnd));
  dbfOut.writeAt(start + written, batch.data(), batch.size());
  written += batch.size();
  dbfOut.sync();
  if (reached) reached(AppendStep::RecordsWritten);
  // The commit: from here on the new records are part of the table.
  writeHeaderCount(dbfOut, base + count);
  // The earlier sync put the records on the disk first, so the new count cannot get there ahead of
  // them.
  dbfOut.sync();
  if (reached) reached(AppendStep::Committed);
  // Cuts off whatever lay beyond the new end mark, such as the longer remains of an append that
  // never committed.
  dbfOut.truncate(start + written);
  dbfOut.close();

  // The header was changed through a separate file handle, so the work area reopens before moving
  // to a record past its old count.
  target.reopenAfterAppend();
  if (count > 0) {
    target.goTo(base + count);
  } else {
    target.goTop();
  }
  return count;
}

}  // namespace tobrix::table
