#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/table/io/read_buffer.h"
#include "runtime/table/sort/spill_file.h"

namespace tobrix::table {

class SortThreads;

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
// be fed from one pass over a table; given SortThreads, full runs are
// sorted and put aside on its threads while the next ones fill.
class ExternalSort {
 public:
  // Bytes of entries and their bookkeeping held in memory at a time.
  static constexpr std::size_t kRunBudget = 4 * 1024 * 1024;

  // Entries carry bytes of their own when `carries`; keys have `keySize`
  // bytes. `runBudget` is for tests that want the merge with few entries.
  // `threads`, when given, must outlive the sorter's finish().
  ExternalSort(std::size_t keySize, bool carries, std::size_t runBudget = kRunBudget,
               SortThreads* threads = nullptr);
  ExternalSort(ExternalSort&&) noexcept;
  ExternalSort& operator=(ExternalSort&&) = delete;
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;
  ~ExternalSort();

  // REQUIRES: key.size() == keySize, not finished; `carried` is empty
  // unless the sorter carries.
  void add(std::string_view key, std::uint32_t recno, std::string_view carried = {});
  std::uint64_t size() const { return count_; }
  // After finish: whether runs were put aside, to be merged as they are read.
  bool merges() const;
  std::size_t keySize() const { return keySize_; }

  // After the last add: the run in memory is sorted, and when others were
  // put aside it joins them, so that its memory is free while reading.
  // Waits for the runs still being sorted on the threads.
  void finish();

  class Reader;

 private:
  friend class SortThreads;

  // An entry's place in the order: its record, where it is (in a run, its
  // offset; in a merge, its run), and key bytes to compare fast.
  struct Item {
    // The first key bytes, big-endian; while a run is sorted, the bytes at
    // the depth the sort has come to.
    std::uint64_t prefix;
    std::uint32_t recno;
    std::uint32_t at;
  };
  // One run in memory. Entries are stored one after another: the key, the
  // record (4 bytes), and when carrying, the size of the carried bytes (4
  // bytes) and the bytes. Sorting touches the run alone, so a full run can
  // be sorted on a thread of its own while the next fills.
  struct Run {
    ReadBuffer bytes;           // not cleared as it grows: every entry added is written whole
    std::vector<Item> items;    // in order of adding, in key order once sorted
    std::vector<Item> scratch;  // the sort's second array

    // With the room the sort will take for its second array.
    std::size_t memory() const { return bytes.size() + items.size() * 2 * sizeof(Item); }
    void sort(std::size_t keySize);
    void clear();
  };
  // Sorted entries put aside: in the file, or kept in memory when the file
  // could not take them.
  struct Stored {
    std::uint64_t offset = 0;  // in the spill file
    std::uint64_t bytes = 0;
    std::vector<char> held;  // the entries themselves, when kept in memory
  };
  // A sorted run put aside; when the sorter carries, also its keys and
  // records alone, in the same order, for a reader that wants only those.
  struct PutAside {
    Stored entries;
    Stored keys;
  };
  // What the threads sorting this sorter's runs share with it: the file and
  // the runs put aside, in the order they were filled, and how many are
  // still being sorted.
  struct Shared;

  void startRun();
  void putAside(Run& run, PutAside& into);
  void store(const Run& run, bool keysOnly, Stored& into);
  void handOver();
  std::size_t entrySize(const char* entry, bool carried) const;

  std::size_t keySize_;
  bool carries_;
  std::size_t runBudget_;
  SortThreads* threads_;
  std::uint64_t count_ = 0;
  bool finished_ = false;
  // The run being filled; after finish, the only run when none was put
  // aside. On the heap, so that a thread can take a full one over.
  std::unique_ptr<Run> run_;
  std::unique_ptr<Shared> shared_;
};

// Threads that sort the full runs of several sorters, and the memory of
// those runs: at most `runs` of them exist at once (more only while none is
// being sorted, so that each sorter has one to fill), and a sorter whose
// run is full waits for one to come free. Runs are sorted in the order they
// come; each sorter's are put aside in the order it filled them. When no
// thread can be had, each run is sorted and put aside in line, as it is
// handed over.
class SortThreads {
 public:
  // REQUIRES: threads >= 1.
  SortThreads(unsigned threads, std::size_t runs);
  ~SortThreads();  // after every sorter using it has finished
  SortThreads(const SortThreads&) = delete;
  SortThreads& operator=(const SortThreads&) = delete;

 private:
  friend class ExternalSort;
  using Run = ExternalSort::Run;
  struct Job {
    ExternalSort* sort;
    std::unique_ptr<Run> run;
    ExternalSort::PutAside* slot;  // its place among the sorter's runs put aside
  };

  std::unique_ptr<Run> takeRun();
  void giveBack(std::unique_ptr<Run> run);
  void keep();
  void submit(Job job);
  void work();
  // Sorts the job's run and puts it aside, as a thread does.
  void perform(Job& job);

  unsigned count_;  // threads to start
  std::size_t maxRuns_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Run>> free_;
  std::size_t runs_ = 0;     // in being, free or not
  std::size_t sorting_ = 0;  // queued or being sorted
  std::deque<Job> queue_;
  bool stopping_ = false;
  bool inLine_ = false;  // no thread could be had: the runs are sorted as handed over
  std::vector<std::thread> threads_;
};

// The entries of a finished sorter in order, one at a time: straight from
// the run in memory when it is the only one, else merged from the runs put
// aside through a buffer each. The sorter must outlive it.
class ExternalSort::Reader {
 public:
  // Keys and records alone, what the entries carry passed over: an index
  // written from a sort that carries reads far fewer bytes so.
  enum Part { Whole, KeysOnly };
  // `once`: these entries (this part of them) are read by no other reader,
  // before or after, so their room in the sorter's file is given back as
  // they are read; letting the file go at the end then costs little.
  // REQUIRES: `sort` is finished.
  explicit Reader(const ExternalSort& sort, Part part = Whole, bool once = false);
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
  // Empty for a reader of keys only.
  std::string_view carried() const { return carriedBytes_; }

 private:
  // A run being read: its entries from `at` to `end` of `data` (its own
  // buffer, or the run itself when held in memory), the rest in the file.
  struct Source {
    const char* data = nullptr;
    std::size_t at = 0;
    std::size_t end = 0;
    std::uint64_t offset = 0;    // of its next unread byte in the file
    std::uint64_t unread = 0;    // bytes still in the file
    std::uint64_t keptFrom = 0;  // of its bytes read but not given back, when read once
    ReadBuffer buffer;
  };
  // A run's current entry in the merge: the first key bytes as big-endian
  // words (zero past the key), so that runs whose keys agree in their first
  // bytes, as those near each other in the order do, are told apart
  // without a look into their buffers.
  static constexpr std::size_t kHeadWords = 4;
  struct Head {
    std::uint64_t words[kHeadWords];
    std::uint32_t recno;
    std::uint32_t source;
  };
  bool ensure(Source& source, std::size_t bytes);
  bool haveEntry(Source& source);
  Head headOf(std::uint32_t source) const;
  bool comesAfter(const Head& a, const Head& b) const;
  void take(const char* entry);

  const ExternalSort* sort_;
  bool carried_ = false;  // entries read hold their carried bytes
  bool once_;
  bool merging_;
  std::size_t inMemory_ = 0;  // next item of the run in memory, when not merging
  std::vector<Source> sources_;
  std::vector<Head> heap_;    // the current entries of runs with entries left, the taken one aside
  bool havePending_ = false;  // the current entry's run is out of the heap
  std::uint32_t pending_ = 0;
  bool again_ = false;
  const char* entry_ = nullptr;
  std::uint32_t recno_ = 0;
  std::string_view carriedBytes_;
};

}  // namespace tobrix::table
