#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"
#include "runtime/table/dbf_format.h"
#include "runtime/table/spill_file.h"

namespace tobrix::table {

class DbfTable;
class MemoFile;
class WorkArea;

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
// record order. Made by WorkArea::indexOn, which adds every record the
// filter lets through in the same pass that collects the keys. Equal keys
// come in record order, as in the index. Memory stays bounded: records are
// sorted in runs of a fixed budget, full runs go to a temporary file and are
// merged through small buffers as they are taken.
class OrderedRecords {
 public:
  static constexpr std::size_t kRunBudget = 4 * 1024 * 1024;
  // Most bytes of a memo carried. Reports write the first lines of a memo;
  // a memo of many megabytes (they are read up to 64 MiB) must not make
  // one entry, and the run and merge buffers that hold it, as large.
  static constexpr std::size_t kMemoBytes = 64 * 1024;

  // The fields of `table` called `carried`; a name the table lacks is
  // reported when a record is asked for it, as WorkArea::field would.
  OrderedRecords(WorkArea& area, const DbfTable& table, std::initializer_list<CarriedField> carried,
                 std::size_t runBudget = kRunBudget);
  OrderedRecords(OrderedRecords&&) = default;
  OrderedRecords& operator=(OrderedRecords&&) = delete;

  // While building: every key has `keySize` bytes; the carried fields come
  // from the table's current record.
  void setKeySize(std::size_t keySize) { keySize_ = keySize; }
  void add(std::string_view key, std::uint32_t recno, const DbfTable& table, MemoFile* memo);
  // After the last add: a run still in memory joins those put aside, so
  // that its memory is free while the index is written.
  void finishAdding();
  // The first record in key order, 0 when none was added.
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
  // A run being taken during the merge: its entries in `buffer`, read on
  // from the file as they are used up.
  struct Run {
    std::uint64_t offset = 0;  // of its next unread byte in the file
    std::uint64_t unread = 0;  // bytes still in the file
    std::vector<char> buffer;
    std::size_t at = 0;   // current entry in the buffer
    std::size_t end = 0;  // bytes held in the buffer
  };

  void sortRun();
  void spillRun();
  void startMerge();
  bool haveEntry(Run& run);
  bool ensure(Run& run, std::size_t bytes);
  const char* entryOf(std::size_t run) const { return runs_[run].buffer.data() + runs_[run].at; }
  bool comesAfter(std::size_t a, std::size_t b) const;
  void take(const char* entry);
  int carriedIndex(std::string_view name, const std::source_location& where) const;
  void finish();

  WorkArea* area_;
  std::vector<Carried> carried_;
  std::size_t runBudget_;
  std::size_t keySize_ = 0;

  // Building: entries of the run in memory, each the entry size (4 bytes),
  // the key, the record (4 bytes) and per carried field its size (4 bytes)
  // and bytes.
  std::string run_;
  std::vector<std::uint32_t> starts_;  // of the entries in run_, sorted by sortRun
  SpillFile spill_;
  std::vector<SortedRun> sorted_;
  std::string firstKey_;
  std::uint32_t firstRecno_ = 0;

  // Taking.
  bool merging_ = false;
  bool started_ = false;
  bool done_ = false;
  std::size_t inMemory_ = 0;  // next of starts_ when nothing was put aside
  std::vector<Run> runs_;
  std::vector<std::size_t> heap_;  // runs with entries left
  std::size_t pending_ = 0;        // run whose entry was taken last
  bool havePending_ = false;
  std::uint32_t recno_ = 0;
  std::string_view key_;
  std::vector<std::string_view> values_;  // of the current record, per carried field
};

}  // namespace tobrix::table
