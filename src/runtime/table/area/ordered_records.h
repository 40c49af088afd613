#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"
#include "runtime/table/formats/dbf_format.h"
#include "runtime/table/sort/external_sort.h"
#include "runtime/table/sort/merge_ahead.h"

namespace tobrix::table {

class DbfTable;
class MemoFile;
// What the records ask of the work area they are taken from (WorkArea):
// a listing's index may still be being written from their sort.
class ListedArea {
 public:
  // The listing's index put in place and made the area's order, its
  // failure offered as INDEX ON offers it.
  virtual void settleListingIndex() = 0;
  // The same where nothing may be raised or asked, for records given up
  // early: the file is put in place and opened when it was written whole,
  // else the old one stays and the area has no index.
  virtual void settleListingIndexQuietly() noexcept = 0;
  // The area's record; 0 at end of file.
  virtual std::uint32_t listedRecno() const = 0;
  // Past the last record: the area at end of file.
  virtual void listingEnded() = 0;

 protected:
  ~ListedArea() = default;
};

// A field to carry: its name, and at most how many of its bytes, for a
// report that writes only the start of a long memo. A memo is carried up to
// OrderedRecords::kMemoBytes at most.
struct CarriedField {
  CarriedField(const char* name) : name(name) {}  // NOLINT: a name alone is the whole field
  CarriedField(const char* name, std::size_t maxBytes) : name(name), maxBytes(maxBytes) {}
  std::string_view name;
  std::size_t maxBytes = std::string_view::npos;
};

// The records of a work area in the order of an index being built, each
// with a copy of the fields asked for (memo fields as their texts), so that
// a report can go through the table in key order after reading it once, in
// record order. Made by WorkArea::indexOn, which adds every record in the
// pass that collects the keys, with the fields of those the filter lets
// through, and writes the index from the same sort. Equal keys come in
// record order, as in the index. Memory stays bounded: the records go
// through an external sort, whose runs are merged as they are taken.
class OrderedRecords {
 public:
  static constexpr std::size_t kRunBudget = ExternalSort::kRunBudget;
  // Most bytes of a memo carried. Reports write the first lines of a memo;
  // a memo of many megabytes (they are read up to 64 MiB) must not make
  // one entry, and the run and merge buffers that hold it, as large.
  static constexpr std::size_t kMemoBytes = 64 * 1024;

  // The fields of `table` called `carried`; a name the table lacks is
  // reported when a record is asked for it, as WorkArea::field would.
  OrderedRecords(ListedArea& area, const DbfTable& table,
                 std::initializer_list<CarriedField> carried, std::size_t runBudget = kRunBudget);
  OrderedRecords(OrderedRecords&&) = default;
  // The index written from this sort, when still being written beside the
  // listing, is settled first (ListedArea::settleListingIndexQuietly).
  ~OrderedRecords();
  OrderedRecords& operator=(OrderedRecords&&) = delete;

  // While building: every key has `keySize` bytes; the carried fields come
  // from the table's current record. With `threads`, full runs are sorted
  // and put aside on them while the next fill.
  void setKeySize(std::size_t keySize, SortThreads* threads = nullptr);
  // Every record of the index is added, `listed` when the filter lets it
  // through: the others carry nothing and are passed over when taken, so
  // that the index is written from this one sort (see sorted()).
  void add(std::string_view key, std::uint32_t recno, bool listed, const DbfTable& table,
           MemoFile* memo);
  // After the last add: a run still in memory joins those put aside, so
  // that its memory is free while the index is written.
  void finishAdding();
  // Drops what was added, once the runs being sorted are done: a pass
  // that failed leaves nothing behind that uses its threads.
  void abandon();
  // Every record added, in key order; the index is written from it.
  const ExternalSort& sorted() const { return *sort_; }
  // The first record listed in key order, 0 when none was.
  std::uint32_t first() const { return firstRecno_; }

  // Goes on from the record the work area is on (after a SEEK): the
  // records in front of it are passed over; nothing is left when the area
  // is at end of file.
  void startAtCurrent();

  // Moves to the next record; false when all are taken, which leaves the
  // work area at end of file as a SKIP past the last record would.
  bool next();
  std::uint32_t recno() const { return recno_; }
  std::string_view key() const { return key_; }
  // The carried field `name` of the current record, as WorkArea::field
  // gives it (cut to the bytes carried); "undefined identifier" for a field
  // not carried.
  Value field(std::string_view name,
              std::source_location where = std::source_location::current()) const;
  // The type letter of the carried field `name` (C N D L M).
  char fieldType(std::string_view name,
                 std::source_location where = std::source_location::current()) const;
  // Its stored bytes (a memo: its text), for callers that format them
  // themselves.
  std::string_view bytes(std::string_view name,
                         std::source_location where = std::source_location::current()) const;

 private:
  struct Carried {
    FieldDescriptor field;
    int index;  // in the table
    std::size_t maxBytes;
  };
  void start();
  void take();
  int carriedIndex(std::string_view name, const std::source_location& where) const;
  void finish();

  ListedArea* area_;
  std::vector<Carried> carried_;
  std::size_t runBudget_;
  std::size_t keySize_ = 0;

  // Building: the records in the sort, each with the bytes of its carried
  // fields, per field its size (4 bytes) and bytes. The sort is on the heap,
  // so that its reader stays good when these records are moved.
  std::unique_ptr<ExternalSort> sort_;
  std::string carriedBytes_;  // of the record being added
  std::string firstKey_;
  std::uint32_t firstRecno_ = 0;

  // Taking.
  std::unique_ptr<MergeAhead> reader_;  // on the heap: it holds a thread
  bool done_ = false;
  std::uint32_t recno_ = 0;
  std::string_view key_;
  std::vector<std::string_view> values_;  // of the current record, per carried field
};

}  // namespace tobrix::table
