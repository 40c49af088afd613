#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/ntx_format.h"
#include "runtime/table/spill_file.h"

namespace tobrix::table {

// Builds an NTX file from (key, record number) pairs: collect them, sort,
// then write the pages bottom-up (every child before its parent), the root
// last, and the header. Memory stays bounded whatever the count: pairs are
// sorted in runs of a fixed budget, full runs go to a temporary file, and
// the runs are merged as the pages are written.
class NtxBuilder {
 public:
  // Bytes of keys and their bookkeeping held in memory at a time.
  static constexpr std::size_t kRunBudget = 4 * 1024 * 1024;

  // REQUIRES: 1 <= keySize <= ntx::kMaxKeySize. `runBudget` is for tests
  // that want the merge with a few pairs.
  NtxBuilder(std::string expression, int keySize, int decimals, std::size_t runBudget = kRunBudget);
  ~NtxBuilder();
  NtxBuilder(const NtxBuilder&) = delete;
  NtxBuilder& operator=(const NtxBuilder&) = delete;

  // REQUIRES: key.size() == keySize.
  void add(std::string_view key, std::uint32_t recno);
  std::uint64_t size() const { return count_; }

  // Sorts and writes the whole file to the DOS name `name`, replacing it
  // only once it is complete (see OutputFile). Raises an open error (retry),
  // "disk full" or a write error, the old file kept. Call once.
  void write(std::string_view name);
  // The same bytes, in memory (for tests and tools). Call once.
  std::string build();

 private:
  struct Entry {
    std::uint64_t prefix;  // first key bytes, big-endian, to compare fast
    std::uint32_t recno;
    std::uint32_t slot;  // where its key is in keys_
  };
  class Merge;
  void sortRun();
  void spillRun();
  template <typename Sink>
  void emit(Sink& sink);

  NtxHeader header_;
  std::size_t runLimit_;               // pairs per run
  std::uint64_t count_ = 0;            // pairs added
  std::vector<char> keys_;             // keys of the run in memory, keySize bytes each
  std::vector<std::uint32_t> recnos_;  // record of each key, same order
  std::vector<Entry> order_;           // sorted order of the run
  SpillFile spill_;
  std::vector<SortedRun> runs_;  // sorted runs put aside, as pairs in the file's form
};

}  // namespace tobrix::table
