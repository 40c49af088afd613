#include "runtime/table/ordered_records.h"

#include <algorithm>
#include <cstring>

#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/table/dbf_reader.h"
#include "runtime/table/field_value.h"
#include "runtime/table/file_io.h"
#include "runtime/table/index_key.h"
#include "runtime/table/memo_file.h"
#include "runtime/table/work_area.h"

namespace tobrix::table {

namespace {

// Bytes of all merge buffers together.
constexpr std::size_t kMergeBudget = 4 * 1024 * 1024;
constexpr std::size_t kMinBuffer = 4096;
// Bytes of a sorted run written to the file at a time.
constexpr std::size_t kPieceBytes = 256 * 1024;

std::uint32_t le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void appendLe32(std::string& out, std::uint32_t v) {
  unsigned char bytes[4];
  writeLe32(bytes, v);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

}  // namespace

OrderedRecords::OrderedRecords(WorkArea& area, const DbfTable& table,
                               std::initializer_list<CarriedField> carried, std::size_t runBudget)
    : area_(&area), runBudget_(runBudget) {
  for (const CarriedField& c : carried) {
    const int index = table.fieldIndex(c.name);
    if (index >= 0) {
      carried_.push_back(
          Carried{table.fields()[static_cast<std::size_t>(index)], index, c.maxBytes});
    }
  }
  values_.resize(carried_.size());
}

void OrderedRecords::add(std::string_view key, std::uint32_t recno, const DbfTable& table,
                         MemoFile* memo) {
  // Records come in record order: only a smaller key is a new first.
  if (firstRecno_ == 0 || compareKeys(key.data(), firstKey_.data(), keySize_) < 0) {
    firstKey_.assign(key);
    firstRecno_ = recno;
  }
  // Room for a whole run at once: growing it would hold it twice.
  if (run_.capacity() < runBudget_) run_.reserve(runBudget_ + kPieceBytes);
  const std::size_t start = run_.size();
  starts_.push_back(static_cast<std::uint32_t>(start));
  appendLe32(run_, 0);
  run_.append(key);
  appendLe32(run_, recno);
  for (const Carried& c : carried_) {
    const std::size_t sizeAt = run_.size();
    appendLe32(run_, 0);
    const std::string_view bytes = table.fieldBytes(c.index);
    if (c.field.type == 'M') {
      // Only the start is read; a memo that cannot be read is empty.
      if (memo) memo->readField(bytes, run_, std::min(c.maxBytes, kMemoBytes));
    } else {
      run_.append(bytes.substr(0, c.maxBytes));
    }
    writeLe32(reinterpret_cast<unsigned char*>(run_.data() + sizeAt),
              static_cast<std::uint32_t>(run_.size() - sizeAt - 4));
  }
  writeLe32(reinterpret_cast<unsigned char*>(run_.data() + start),
            static_cast<std::uint32_t>(run_.size() - start));
  if (run_.size() + starts_.size() * sizeof(std::uint32_t) >= runBudget_) spillRun();
}

// Entries were added in record order, so a stable sort on the key keeps
// equal keys in record order.
void OrderedRecords::sortRun() {
  const char* base = run_.data();
  const std::size_t keySize = keySize_;
  std::stable_sort(starts_.begin(), starts_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return compareKeys(base + a + 4, base + b + 4, keySize) < 0;
  });
}

// The sorted run goes to the file a piece at a time, so that it is not
// held twice; when the file cannot take it, it stays in memory whole.
void OrderedRecords::spillRun() {
  sortRun();
  std::vector<char> piece;
  piece.reserve(kPieceBytes);
  std::uint64_t first = 0;
  std::uint64_t bytes = 0;
  bool written = true;
  auto flush = [&] {
    std::uint64_t at = 0;
    written = written && spill_.append(piece.data(), piece.size(), at);
    if (bytes == 0) first = at;
    bytes += piece.size();
    piece.clear();
  };
  for (std::uint32_t start : starts_) {
    const char* entry = run_.data() + start;
    const std::uint32_t size = le32(entry);
    if (!piece.empty() && piece.size() + size > kPieceBytes) flush();
    piece.insert(piece.end(), entry, entry + size);
  }
  flush();
  if (written) {
    sorted_.push_back(SortedRun{starts_.size(), first, bytes, {}});
  } else {
    std::vector<char> held;
    held.reserve(run_.size());
    for (std::uint32_t start : starts_) {
      const char* entry = run_.data() + start;
      held.insert(held.end(), entry, entry + le32(entry));
    }
    sorted_.push_back(SortedRun{starts_.size(), 0, held.size(), std::move(held)});
  }
  run_.clear();
  starts_.clear();
}

void OrderedRecords::finishAdding() {
  if (sorted_.empty()) return;
  if (!starts_.empty()) spillRun();
  std::string().swap(run_);
  std::vector<std::uint32_t>().swap(starts_);
}

void OrderedRecords::startMerge() {
  started_ = true;
  if (sorted_.empty()) {
    sortRun();
    return;
  }
  finishAdding();
  merging_ = true;
  const std::size_t buffer = std::max(kMinBuffer, kMergeBudget / sorted_.size());
  for (SortedRun& sorted : sorted_) {
    Run run;
    if (sorted.held.empty()) {
      run.offset = sorted.offset;
      run.unread = sorted.bytes;
      run.buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(buffer, sorted.bytes)));
    } else {
      run.unread = 0;
      run.buffer = std::move(sorted.held);
      run.end = run.buffer.size();
    }
    runs_.push_back(std::move(run));
  }
  sorted_.clear();
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    if (haveEntry(runs_[r])) heap_.push_back(r);
  }
  std::make_heap(heap_.begin(), heap_.end(),
                 [this](std::size_t a, std::size_t b) { return comesAfter(a, b); });
}

// Makes `bytes` bytes from the current entry on available in the buffer,
// reading on from the file; false when the run holds no more.
bool OrderedRecords::ensure(Run& run, std::size_t bytes) {
  if (run.end - run.at >= bytes) return true;
  if (run.unread == 0) return false;
  std::memmove(run.buffer.data(), run.buffer.data() + run.at, run.end - run.at);
  run.end -= run.at;
  run.at = 0;
  if (run.buffer.size() < bytes) run.buffer.resize(bytes);
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(run.unread, run.buffer.size() - run.end));
  spill_.read(run.buffer.data() + run.end, want, run.offset);
  run.offset += want;
  run.unread -= want;
  run.end += want;
  return run.end - run.at >= bytes;
}

// True when the run's current entry is whole in the buffer.
bool OrderedRecords::haveEntry(Run& run) {
  if (!ensure(run, 4)) return false;
  return ensure(run, le32(run.buffer.data() + run.at));
}

// Heap order: the run whose entry comes first must be on top of the
// max-heap, so this says "a's entry comes after b's".
bool OrderedRecords::comesAfter(std::size_t a, std::size_t b) const {
  const char* ea = entryOf(a);
  const char* eb = entryOf(b);
  const int c = compareKeys(ea + 4, eb + 4, keySize_);
  if (c != 0) return c > 0;
  return le32(ea + 4 + keySize_) > le32(eb + 4 + keySize_);
}

void OrderedRecords::take(const char* entry) {
  key_ = std::string_view(entry + 4, keySize_);
  recno_ = le32(entry + 4 + keySize_);
  const char* at = entry + 8 + keySize_;
  for (std::string_view& value : values_) {
    const std::uint32_t size = le32(at);
    value = std::string_view(at + 4, size);
    at += 4 + size;
  }
}

bool OrderedRecords::next() {
  if (!started_) startMerge();
  if (done_) return false;
  auto later = [this](std::size_t a, std::size_t b) { return comesAfter(a, b); };
  if (!merging_) {
    if (inMemory_ < starts_.size()) {
      take(run_.data() + starts_[inMemory_++]);
      return true;
    }
  } else {
    // The entry taken last stays in its buffer until now.
    if (havePending_) {
      Run& run = runs_[pending_];
      run.at += le32(run.buffer.data() + run.at);
      if (haveEntry(run)) {
        heap_.push_back(pending_);
        std::push_heap(heap_.begin(), heap_.end(), later);
      }
      havePending_ = false;
    }
    if (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      pending_ = heap_.back();
      heap_.pop_back();
      havePending_ = true;
      take(entryOf(pending_));
      return true;
    }
  }
  finish();
  return false;
}

void OrderedRecords::startAtCurrent() {
  if (area_->eof()) {
    if (!started_) startMerge();
    done_ = true;
    return;
  }
  const std::uint32_t want = area_->recno();
  // Step to the entry before it, so that the next next() gives it.
  while (true) {
    if (!next()) return;
    if (recno_ == want) break;
  }
  if (!merging_) {
    --inMemory_;
  } else {
    heap_.push_back(pending_);
    std::push_heap(heap_.begin(), heap_.end(),
                   [this](std::size_t a, std::size_t b) { return comesAfter(a, b); });
    havePending_ = false;
  }
}

void OrderedRecords::finish() {
  done_ = true;
  key_ = {};
  std::fill(values_.begin(), values_.end(), std::string_view());
  if (!area_->eof()) area_->toEndOfFile();
}

int OrderedRecords::carriedIndex(std::string_view name, const std::source_location& where) const {
  // DBF field names have at most 10 characters, so a longer name is matched by its start:
  // CUSTOMERNAME finds CUSTOMERNA.
  const std::string_view wanted = name.substr(0, 10);
  // Reports name their fields as the table stores them, in upper case.
  for (std::size_t i = 0; i < carried_.size(); ++i) {
    if (carried_[i].field.name == wanted) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < carried_.size(); ++i) {
    if (sameIgnoringAsciiCase(carried_[i].field.name, wanted)) return static_cast<int>(i);
  }
  CallSite site(where);
  throw RuntimeError(ErrorKind::UndefinedIdentifier, std::string(name));
}

Value OrderedRecords::field(std::string_view name, std::source_location where) const {
  const int i = carriedIndex(name, where);
  const Carried& c = carried_[static_cast<std::size_t>(i)];
  const std::string_view value = values_[static_cast<std::size_t>(i)];
  // add() already stored the memo's text, so no memo file is needed here.
  if (c.field.type == 'M') return Value::character(std::string(value));
  return fieldValue(c.field, value, nullptr);
}

char OrderedRecords::fieldType(std::string_view name, std::source_location where) const {
  return carried_[static_cast<std::size_t>(carriedIndex(name, where))].field.type;
}

std::string_view OrderedRecords::bytes(std::string_view name, std::source_location where) const {
  return values_[static_cast<std::size_t>(carriedIndex(name, where))];
}

}  // namespace tobrix::table
