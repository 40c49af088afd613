#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/table/formats/ntx_format.h"
#include "runtime/table/io/output_file.h"
#include "runtime/table/sort/external_sort.h"

namespace tobrix::table {

// Builds an NTX file from (key, record number) pairs: collect them, sort,
// then write the pages bottom-up (every child before its parent), the root
// last, and the header. Memory stays bounded whatever the count: the pairs
// go through an external sort, whose runs are merged as the pages are
// written.
class NtxBuilder {
 public:
  // Bytes of keys and their bookkeeping held in memory at a time.
  static constexpr std::size_t kRunBudget = ExternalSort::kRunBudget;

  // REQUIRES: 1 <= keySize <= ntx::kMaxKeySize. `runBudget` is for tests
  // that want the merge with a few pairs.
  // With `threads`, full runs of pairs are sorted on them (see ExternalSort).
  NtxBuilder(std::string expression, int keySize, int decimals, std::size_t runBudget = kRunBudget,
             SortThreads* threads = nullptr);
  ~NtxBuilder();
  NtxBuilder(const NtxBuilder&) = delete;
  NtxBuilder& operator=(const NtxBuilder&) = delete;

  // REQUIRES: key.size() == keySize.
  void add(std::string_view key, std::uint32_t recno);
  std::uint64_t size() const { return sorted_ ? sorted_->size() : sort_.size(); }

  // Takes the pairs from `sorted` instead: a finished sort of keys of this
  // size (what they carry is passed over), which the caller keeps until the
  // file is written. A listing that sorts its records by the key of the
  // index it builds so sorts them once. REQUIRES: nothing added.
  void takeSorted(const ExternalSort& sorted) { sorted_ = &sorted; }

  // After the last add: waits for the runs still being sorted, so that the
  // threads may go.
  void finishAdding() { sort_.finish(); }

  // Sorts and writes the whole file to the DOS name `name`, replacing it
  // only once it is complete (see OutputFile). Raises an open error (retry),
  // "disk full" or a write error, the old file kept.
  void write(std::string_view name, OutputFile::Kind kind = OutputFile::Kind::Data);
  // Writes the whole file into `file`, which the caller commits. Touches
  // nothing but the builder and the file, so that several builders can
  // write on threads of their own. Raises "disk full" or a write error.
  void writeTo(OutputFile& file);
  // The size of the file write() makes, known before it is made.
  std::uint64_t fileSize() const;
  // The same bytes, in memory (for tests and tools).
  std::string build();

 private:
  template <typename Sink>
  void emit(Sink& sink);

  NtxHeader header_;
  ExternalSort sort_;                     // the pairs, without carried bytes
  const ExternalSort* sorted_ = nullptr;  // the caller's, when it sorted them
};

}  // namespace tobrix::table
