#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/dbf_format.h"
#include "runtime/table/file_io.h"
#include "runtime/table/read_ahead.h"

namespace tobrix::table {

namespace dbt {
constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kNextFreeOffset = 0;
constexpr std::size_t kVersionOffset = 16;
constexpr unsigned char kVersion = 0x03;
constexpr unsigned char kEndMark = 0x1A;
// dBASE IV: the block size in the header, and each memo's 8-byte head: the
// mark FF FF 08 00, then its length with those 8 bytes counted.
constexpr std::size_t kBlockSizeOffset = 20;
constexpr unsigned char kMemoMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::size_t kMemoHeadSize = 8;
// A memo is read up to its end mark (or length), or up to the end of the
// file, but no further than this: far above any real description, and a
// damaged file must not turn one field into the whole disc.
constexpr std::size_t kMaxMemoBytes = std::size_t{64} << 20;
}  // namespace dbt

// A memo file: block 0 the header, each memo starting at a block. In the
// dBASE III form blocks are 512 bytes and a memo ends at the first 1Ah; in
// the dBASE IV form the header gives the block size and each memo's head its
// length, checked against the file. Block numbers coming from a table are
// checked against the file; memos are only appended.
class MemoFile {
 public:
  // `format` is the table's (DbfTable::memoFormat()).
  static std::unique_ptr<MemoFile> open(std::string_view name, bool writable = false,
                                        MemoFormat format = MemoFormat::DBase3);
  // Creates an empty memo file (header only, dBASE III form).
  static std::unique_ptr<MemoFile> create(std::string_view name);
  explicit MemoFile(File file, MemoFormat format = MemoFormat::DBase3);
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  const std::string& name() const { return file_.name(); }

  // Appends the text of the memo that starts at `block` to `out`. Block 0
  // (and a blank pointer) is no memo. A memo that cannot be read whole
  // raises FileDamaged naming the file and the cause, and adds nothing: for
  // a copy into another table, which must not lose a text unseen.
  void appendText(std::uint32_t block, std::string& out);
  // appendText for the ten characters of a memo field: a pointer that is
  // not a number ("12ab!") is a damaged memo too.
  void appendField(std::string_view fieldBytes, std::string& out);
  std::string text(std::uint32_t block) {
    std::string out;
    appendText(block, out);
    return out;
  }

  // The same for readers that go on without a memo they cannot read (the
  // screens, searches and listings): such a memo (its block past the end of
  // the file, a damaged head or length) adds nothing, and false comes back
  // with problem() naming the cause, "memo block 999999 is past the end of
  // the file". A memo longer than kMaxMemoBytes adds its first
  // kMaxMemoBytes, and false. `limit` stops the text early for a reader
  // that wants only its start; that is no problem.
  bool readText(std::uint32_t block, std::string& out, std::size_t limit = dbt::kMaxMemoBytes);
  // readText for the ten characters of a memo field: a pointer that is not
  // a number ("12ab!") is a memo that cannot be read.
  bool readField(std::string_view fieldBytes, std::string& out,
                 std::size_t limit = dbt::kMaxMemoBytes);
  // Why the last readText or readField came back false.
  const std::string& problem() const { return problem_; }

  // Writes `text` at the next free block (dBASE III: then 1Ah 1Ah; dBASE IV:
  // after its head) and moves the header's counter past it; returns the
  // block number. REQUIRES: opened writable. The header is updated by
  // flush().
  std::uint32_t append(std::string_view text);
  // Writes the next-free counter to the header.
  void flush();
  void sync() { file_.sync(); }
  std::uint32_t nextFree() const { return nextFree_; }

 private:
  enum class Read { Whole, Cut, Unreadable };
  Read readDBase3(std::uint32_t block, std::string& out, std::size_t limit);
  Read readDBase4(std::uint32_t block, std::string& out, std::size_t limit);
  Read read(std::uint32_t block, std::string& out, std::size_t limit);

  File file_;
  MemoFormat format_;
  std::uint32_t blockSize_ = dbt::kBlockSize;
  std::uint64_t size_ = 0;      // file size when opened or last written
  std::uint32_t nextFree_ = 1;  // block where the next memo goes
  std::vector<char> window_;    // cached bytes [windowStart_, +window_.size())
  std::uint64_t windowStart_ = 0;
  std::size_t readSize_ = 0;  // bytes the last miss asked for
  std::string problem_;
  // The window after this one, for memos read in file order; goes before
  // file_ does.
  std::unique_ptr<ReadAhead> ahead_;
};

// The block number a memo field of the table holds: the digits its ten
// characters begin with (after blanks) as a decimal number; no digits mean
// no memo (0).
std::uint32_t memoBlockNumber(std::string_view fieldBytes);
// The same, strictly: blanks (or zero bytes) around the digits, and no
// digits at all for no memo (0). Anything else, "12ab!" or a number too
// large for a block, is no pointer: false.
bool parseMemoPointer(std::string_view fieldBytes, std::uint32_t& block);

}  // namespace tobrix::table
