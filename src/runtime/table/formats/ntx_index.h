#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/formats/ntx_format.h"
#include "runtime/table/io/file.h"

namespace tobrix::table {

// An NTX file opened for reading. The header and every page are checked
// against the file before use; anything that does not fit raises "index
// file corrupted". A few pages are kept in memory.
class NtxIndex {
 public:
  // Opens the DOS name `name` (".NTX" already added). Open failures go to the
  // retry prompt.
  static std::unique_ptr<NtxIndex> open(std::string_view name);
  // Reads the header from an open file (or raises "index file corrupted").
  explicit NtxIndex(File file);
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  const NtxHeader& header() const { return header_; }
  const std::string& name() const { return file_.name(); }
  std::size_t keySize() const { return header_.keySize; }

  // A checked page: its key count and where each item is.
  struct Page {
    std::uint32_t offset = 0;
    int count = 0;
    const unsigned char* bytes = nullptr;
    std::uint32_t child(int i) const;
    std::uint32_t recno(int i) const;
    std::string_view key(int i, std::size_t keySize) const;
    const unsigned char* item(int i) const;
    std::array<std::uint16_t, 128> slots{};  // checked item offsets
  };
  // The page at `offset`; the reference stays valid until the next call.
  const Page& page(std::uint32_t offset);

  // The most steps a walk over a sound file of this size can take; a walk
  // taking more is going round a damaged file.
  std::uint64_t stepLimit() const { return stepLimit_; }
  [[noreturn]] void corrupted() const;

 private:
  File file_;
  NtxHeader header_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t stepLimit_ = 0;
  struct CachedPage {
    Page page;
    std::array<unsigned char, ntx::kPageSize> data{};
    std::uint64_t used = 0;
    bool valid = false;
  };
  std::vector<CachedPage> cache_;
  std::uint64_t clock_ = 0;
};

// Compares a sought value with a key: < 0, 0 or > 0 as the key is before,
// equal to or after what is sought.
using KeyCompare = std::function<int(std::string_view key, std::uint32_t recno)>;

// A position in key order with the path from the root to it.
class NtxCursor {
 public:
  explicit NtxCursor(NtxIndex& index) : index_(index) {}

  bool first();
  bool last();
  bool next();
  bool prev();
  // Goes to the first entry for which `compare` is >= 0 (the first key not
  // before what is sought); false when there is none.
  bool seek(const KeyCompare& compare);

  bool valid() const { return !stack_.empty(); }
  std::uint32_t recno() const;
  std::string_view key() const;

 private:
  struct Step {
    std::uint32_t page;  // page offset
    int index;           // key index on the position's page; child index above it
  };
  void descendFirst(std::uint32_t page);
  void descendLast(std::uint32_t page);
  bool settleForward();
  bool settleBackward();
  void push(std::uint32_t page, int index);
  void countStep();

  NtxIndex& index_;
  std::vector<Step> stack_;
  std::uint64_t steps_ = 0;
  std::string key_;  // copy of the current key (pages may leave the cache)
  std::uint32_t recno_ = 0;
  void capture();
};

}  // namespace tobrix::table
