#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/table/spill_file.h"

namespace tobrix::table {

// Sorts entries of (key, record number), each optionally with carried bytes,
// in key order, equal keys in record order, whatever their count: entries
// are kept in runs of a fixed memory budget, a full run is sorted and put
// aside in the sorter's own temporary file, and the runs are merged through
// small buffers as they are read. When the file cannot be had or fills up,
// the runs it could not take stay in memory. The index builder and the
// records carried for the listings both sort through it.
//
// Use: add every entry, finish, then read in order with a Reader (as many
// times as wanted). A sorter shares nothing with another, so several can
// be fed from one pass over a table.
class ExternalSort {
 public:
  // Bytes of entries and their bookkeeping held in memory at a time.
  static constexpr std::size_t kRunBudget = 4 * 1024 * 1024;

  // Entries carry bytes of their own when `carries`; keys have `keySize`
  // bytes. `runBudget` is for tests that want the merge with few entries.
  ExternalSort(std::size_t keySize, bool carries, std::size_t runBudget = kRunBudget);
  ExternalSort(ExternalSort&&) = default;
  ExternalSort& operator=(ExternalSort&&) = delete;
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // REQUIRES: key.size() == keySize, not finished; `carried` is empty
  // unless the sorter carries.
  void add(std::string_view key, std::uint32_t recno, std::string_view carried = {});
  std::uint64_t size() const { return count_; }
  std::size_t keySize() const { return keySize_; }

  // After the last add: the run in memory is sorted, and when others were
  // put aside it joins them, so that its memory is free while reading.
  void finish();

  class Reader;

 private:
  // An entry's place in the order: the first bytes of its key, its record,
  // and where it is (in a run, its offset; in a merge, its run).
  struct Item {
    // The first key bytes, big-endian, to compare fast; while a run is
    // sorted, the bytes at the depth the sort has come to.
    std::uint64_t prefix;
    std::uint32_t recno;
    std::uint32_t at;
  };
  // One run in memory. Entries are stored one after another: the key, the
  // record (4 bytes), and when carrying, the size of the carried bytes (4
  // bytes) and the bytes. Sorting touches the run alone, so a full run can
  // be sorted on a thread of its own while the next fills.
  struct Run {
    std::vector<char> bytes;
    std::vector<Item> items;    // in order of adding, in key order once sorted
    std::vector<Item> scratch;  // the sort's second array

    // With the room the sort will take for its second array.
    std::size_t memory() const { return bytes.size() + items.size() * 2 * sizeof(Item); }
    void sort(std::size_t keySize);
    void clear();
    void release();  // clear, and give the memory back
  };
  // A sorted run put aside: in the file, or kept in memory when the file
  // could not take it.
  struct PutAside {
    std::uint64_t offset;    // in the spill file
    std::uint64_t bytes;     // of the run
    std::vector<char> held;  // the run itself, when kept in memory
  };

  void putAside(Run& run);
  std::size_t entrySize(const char* entry) const;

  std::size_t keySize_;
  bool carries_;
  std::size_t runBudget_;
  std::uint64_t count_ = 0;
  bool finished_ = false;
  Run run_;  // the run being filled; after finish, the only run when none was put aside
  SpillFile spill_;
  std::vector<PutAside> putAside_;
};

// The entries of a finished sorter in order, one at a time: straight from
// the run in memory when it is the only one, else merged from the runs put
// aside through a buffer each. The sorter must outlive it.
class ExternalSort::Reader {
 public:
  // REQUIRES: `sort` is finished.
  explicit Reader(const ExternalSort& sort);
  Reader(Reader&&) = default;
  Reader& operator=(Reader&&) = delete;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Moves to the next entry; false when all are taken. The current entry's
  // views stay good until the next call.
  bool next();
  // The next call to next() gives the current entry once more.
  // REQUIRES: the last next() gave an entry.
  void again() { again_ = true; }

  std::string_view key() const { return {entry_, sort_->keySize_}; }
  std::uint32_t recno() const { return recno_; }
  std::string_view carried() const { return carried_; }

 private:
  // A run being read: its entries from `at` to `end` of `data` (its own
  // buffer, or the run itself when held in memory), the rest in the file.
  struct Source {
    const char* data = nullptr;
    std::size_t at = 0;
    std::size_t end = 0;
    std::uint64_t offset = 0;  // of its next unread byte in the file
    std::uint64_t unread = 0;  // bytes still in the file
    std::vector<char> buffer;
  };
  bool ensure(Source& source, std::size_t bytes);
  bool haveEntry(Source& source);
  Item headOf(std::uint32_t source) const;
  bool comesAfter(const Item& a, const Item& b) const;
  void take(const char* entry);

  const ExternalSort* sort_;
  bool merging_;
  std::size_t inMemory_ = 0;  // next item of the run in memory, when not merging
  std::vector<Source> sources_;
  std::vector<Item> heap_;    // the current entries of runs with entries left, the taken one aside
  bool havePending_ = false;  // the current entry's run is out of the heap
  std::uint32_t pending_ = 0;
  bool again_ = false;
  const char* entry_ = nullptr;
  std::uint32_t recno_ = 0;
  std::string_view carried_;
};

}  // namespace tobrix::table
