/*
 * Packs chosen fields of each listed record behind its index key in an external sort, then unpacks
 * them as the merged records come back in key order. While building, setKeySize comes before the
 * first add, and finishAdding closes the sort. The first call of next or startAtCurrent opens the
 * reader, and field, fieldType and bytes then look into the current record. The area is called on
 * at the end, to settle its index and go to end of file.
 */
#include "runtime/table/area/ordered_records.h"

#include <algorithm>

#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/field_value.h"
#include "runtime/table/formats/index_key.h"
#include "runtime/table/formats/memo_file.h"
#include "runtime/table/io/little_endian.h"
#include "runtime/table/sort/key_compare.h"

namespace tobrix::table {

namespace {

// The first carried byte of a record that is listed.
constexpr char kListed = 'L';

void appendLe32(std::string& out, std::uint32_t v) {
  unsigned char bytes[4];
  writeLe32(bytes, v);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

}  // namespace

OrderedRecords::OrderedRecords(ListedArea& area, const DbfTable& table,
                               std::initializer_list<CarriedField> carried, std::size_t runBudget)
    : area_(&area), runBudget_(runBudget) {
  // A name the table lacks is left out here without an error; carriedIndex raises it when asked.
  // Position i in carried_ and in values_ is the same field.
  for (const CarriedField& c : carried) {
    const int index = table.fieldIndex(c.name);
    if (index >= 0) {
      carried_.push_back(
          Carried{table.fields()[static_cast<std::size_t>(index)], index, c.maxBytes});
    }
  }
  values_.resize(carried_.size());
  sort_ = std::make_unique<ExternalSort>(keySize_, true, runBudget_);
}

// Replaces the sort, so anything added before would be lost.
void OrderedRecords::setKeySize(std::size_t keySize, SortThreads* threads) {
  keySize_ = keySize;
  sort_ = std::make_unique<ExternalSort>(keySize_, true, runBudget_, threads);
}

void OrderedRecords::add(std::string_view key, std::uint32_t recno, bool listed,
                         const DbfTable& table, MemoFile* memo) {
  if (!listed) {
    sort_->add(key, recno, {});
    return;
  }
  // Records come in record order: only a smaller key is a new first.
  if (firstRecno_ == 0 || compareKeys(key.data(), firstKey_.data(), keySize_) < 0) {
    // With equal keys the earlier record stays first, which matches the order of the sort.
    firstKey_.assign(key);
    firstRecno_ = recno;
  }
  // A listed record carries at least its mark, the others nothing.
  carriedBytes_.assign(1, kListed);
  for (const Carried& c : carried_) {
    const std::size_t sizeAt = carriedBytes_.size();
    appendLe32(carriedBytes_, 0);
    const std::string_view bytes = table.fieldBytes(c.index);
    if (c.field.type == 'M') {
      // Only the start is read; a memo that cannot be read is empty.
      if (memo) memo->readField(bytes, carriedBytes_, std::min(c.maxBytes, kMemoBytes));
    } else {
      carriedBytes_.append(bytes.substr(0, c.maxBytes));
    }
    // The size is known only now, so it overwrites the four zero bytes. A 5-byte field begun at 1
    // ends at 10, and 10 - 1 - 4 gives 5.
    writeLe32(carriedBytes_.data() + sizeAt,
              static_cast<std::uint32_t>(carriedBytes_.size() - sizeAt - 4));
  }
  sort_->add(key, recno, carriedBytes_);
}

void OrderedRecords::finishAdding() {
  sort_->finish();
  // Swapping with an empty string gives the buffer's memory back, which clear() need not do.
  std::string().swap(carriedBytes_);
}

OrderedRecords::~OrderedRecords() {
  // A moved-from object has no sort and must not settle the index a second time.
  if (sort_) area_->settleListingIndexQuietly();
}

void OrderedRecords::abandon() {
  sort_ = std::make_unique<ExternalSort>(keySize_, true, runBudget_);
  // Zero again means no first record, so the next add sets the first key afresh.
  firstRecno_ = 0;
}

void OrderedRecords::start() {
  finishAdding();
  // Only the index reads the records' sort again, for their keys alone.
  reader_ = std::make_unique<MergeAhead>(*sort_, true);
}

void OrderedRecords::take() {
  key_ = reader_->key();
  recno_ = reader_->recno();
  // The mark is stepped over, then size and bytes are read per field in the order add wrote them.
  // The values are views into the reader's bytes, not copies.
  const char* at = reader_->carried().data() + 1;
  for (std::string_view& value : values_) {
    const std::uint32_t size = readLe32(at);
    value = std::string_view(at + 4, size);
    at += 4 + size;
  }
}

bool OrderedRecords::next() {
  if (!reader_) start();
  if (done_) return false;
  // Records not listed carry nothing: the reader passes them over.
  if (reader_->next()) {
    take();
    return true;
  }
  area_->settleListingIndex();
  finish();
  return false;
}

// With records 7, 3, 9 in key order and the area on 3, record 7 is passed, 3 is found, and the
// following next() gives 3 again.
void OrderedRecords::startAtCurrent() {
  if (!reader_) start();
  const std::uint32_t want = area_->listedRecno();
  if (want == 0) {
    area_->settleListingIndex();
    done_ = true;
    return;
  }
  // Step to it, and have the next next() give it once more.
  while (true) {
    // The record was not among those listed; next() has already settled and finished everything.
    if (!next()) return;
    if (recno_ == want) break;
  }
  reader_->again();
}

void OrderedRecords::finish() {
  done_ = true;
  key_ = {};
  // Views into the reader are dropped, so fields asked for after the end are empty.
  std::fill(values_.begin(), values_.end(), std::string_view());
  area_->listingEnded();
}

int OrderedRecords::carriedIndex(std::string_view name, const std::source_location& where) const {
  // Only the first ten characters of a name count.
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
  // A memo was carried as its text, so no memo file is needed here or below.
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
