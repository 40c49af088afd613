#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/table/sort/external_sort.h"

namespace tobrix::table {

// The entries of a finished sorter in order, as its Reader gives them, but
// for those that carry nothing, which are passed over. When the sorter
// merges runs put aside and the machine has a processor to spare, the
// merge runs on a thread of its own a few batches ahead of the caller, so
// that its reading and comparing go on beside the caller's work; else the
// entries are read here. A failure of the merge is raised where the entry
// it stopped at would have come. The sorter must outlive it.
class MergeAhead {
 public:
  // `once`: as for the sorter's Reader, no other reader reads the entries.
  explicit MergeAhead(const ExternalSort& sort, bool once = false);
  ~MergeAhead();
  MergeAhead(const MergeAhead&) = delete;
  MergeAhead& operator=(const MergeAhead&) = delete;

  // Moves to the next entry; false when all are taken. The current entry's
  // views stay good until the next call.
  bool next();
  // The next call to next() gives the current entry once more.
  // REQUIRES: the last next() gave an entry.
  void again() { again_ = true; }

  std::string_view key() const { return key_; }
  std::uint32_t recno() const { return recno_; }
  std::string_view carried() const { return carried_; }

 private:
  // Entries one after another: the record (4 bytes), the size of what it
  // carries (4 bytes), the key, the carried bytes.
  struct Batch {
    std::vector<char> bytes;
    bool last = false;         // no batch follows
    std::exception_ptr error;  // what stopped the merge, after the entries
  };
  static constexpr std::size_t kBatches = 4;
  static constexpr std::size_t kBatchBytes = 1024 * 1024;

  void fill();
  bool nextHere();

  ExternalSort::Reader reader_;
  std::size_t keySize_;
  bool again_ = false;
  bool done_ = false;
  std::string_view key_;
  std::uint32_t recno_ = 0;
  std::string_view carried_;

  // With the thread: batches filled and taken, counted from the start; the
  // one being taken stays the caller's until it moves past it.
  std::vector<Batch> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t filled_ = 0;
  std::uint64_t taken_ = 0;
  bool stop_ = false;
  const Batch* current_ = nullptr;
  std::size_t at_ = 0;
  std::thread thread_;
};

}  // namespace tobrix::table
