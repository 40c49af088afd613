#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/ntx_format.h"

namespace tobrix::table {

// Builds an NTX file from (key, record number) pairs: collect all of them,
// sort once, then write the pages bottom-up (every child before its parent),
// the root last, and the header.
class NtxBuilder {
 public:
  // REQUIRES: 1 <= keySize <= ntx::kMaxKeySize.
  NtxBuilder(std::string expression, int keySize, int decimals);

  // REQUIRES: key.size() == keySize.
  void add(std::string_view key, std::uint32_t recno);
  std::size_t size() const { return recnos_.size(); }

  // Sorts and writes the whole file to the DOS name `name`, replacing it.
  // Raises an open error (retry) or "disk full".
  void write(std::string_view name);
  // The same bytes, in memory (for tests and tools).
  std::string build();

 private:
  struct Entry {
    std::uint64_t prefix;  // first key bytes, big-endian, to compare fast
    std::uint32_t recno;
    std::uint32_t slot;  // where its key is in keys_
  };
  void sort();
  template <typename Sink>
  void emit(Sink& sink);

  NtxHeader header_;
  std::vector<char> keys_;             // all keys, keySize bytes each
  std::vector<std::uint32_t> recnos_;  // record of each key, same order
  std::vector<Entry> order_;           // sorted order
};

}  // namespace tobrix::table
