#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/formats/dbf_format.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/read_ahead.h"
#include "runtime/table/io/read_buffer.h"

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
  // Bytes read at a time at most by a reader going through the file in
  // order (and as many more read ahead).
  static constexpr std::size_t kWindowBytes = 1024 * 1024;
  // A second reader of the same file, with a descriptor and a window of
  // its own (of `windowBytes` at most), for a thread of its own; none when
  // it cannot be had.
  std::unique_ptr<MemoFile> reader(std::size_t windowBytes = kWindowBytes) const;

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
  // that wants only its start; that is no problem. A read that fails, or
  // a file that has become shorter since it was opened, is no damaged memo
  // but the read error (File::readAt), raised.
  bool readText(std::uint32_t block, std::string& out, std::size_t limit = dbt::kMaxMemoBytes);
  // readText for the ten characters of a memo field: a pointer that is not
  // a number ("12ab!") is a memo that cannot be read.
  bool readField(std::string_view fieldBytes, std::string& out,
                 std::size_t limit = dbt::kMaxMemoBytes);
  // For a reader going through the table in record order: the text of the
  // memo at `block` appended straight from the read window when it lies
  // there whole, as readText would append it; false, and nothing appended,
  // when it does not (then readText is the way). problem() is left as it is.
  bool appendFromWindow(std::uint32_t block, std::string& out) const {
    const std::uint64_t at = static_cast<std::uint64_t>(block) * dbt::kBlockSize;
    if (format_ != MemoFormat::DBase3 || at < windowStart_ || at >= size_ ||
        at - windowStart_ >= window_.size()) {
      return false;
    }
    const char* from = window_.data() + (at - windowStart_);
    const std::size_t avail = window_.size() - static_cast<std::size_t>(at - windowStart_);
    const void* end = std::memchr(from, dbt::kEndMark, avail);
    if (end == nullptr) return false;
    out.append(from, static_cast<std::size_t>(static_cast<const char*>(end) - from));
    return true;
  }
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

 private:
  enum class Read { Whole, Cut, Unreadable };
  Read readDBase3(std::uint32_t block, std::string& out, std::size_t limit);
  Read readDBase4(std::uint32_t block, std::string& out, std::size_t limit);
  Read read(std::uint32_t block, std::string& out, std::size_t limit);
  // Of `count` bytes at `at`, those the file held when opened or written.
  std::size_t neededAt(std::uint64_t at, std::size_t count) const;

  File file_;
  MemoFormat format_;
  std::uint32_t blockSize_ = dbt::kBlockSize;
  std::uint64_t size_ = 0;      // file size when opened or last written
  std::uint32_t nextFree_ = 1;  // block where the next memo goes
  ReadBuffer window_;           // cached bytes [windowStart_, +window_.size()), a line's start
  std::uint64_t windowStart_ = 0;
  std::size_t readSize_ = 0;  // bytes the last miss asked for
  std::size_t windowBytes_ = kWindowBytes;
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
// Inline, with the usual ten characters taken eight at a time: the
// free-text filter reads two pointers a record.
inline bool parseMemoPointer(std::string_view fieldBytes, std::uint32_t& block) {
  const char* p = fieldBytes.data();
  if (fieldBytes.size() == 10 && p[0] == ' ' && p[1] == ' ') {
    // Blanks, then digits up to the end: the form tables are written in.
    std::uint64_t x;
    std::memcpy(&x, p + 2, sizeof x);
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101u;
      const std::uint64_t high = (x & (0xF0 * kOnes)) ^ (0x30 * kOnes);
      const std::uint64_t low = ((x & (0x0F * kOnes)) + 0x06 * kOnes) & (0x10 * kOnes);
      const std::uint64_t other = high | low;  // nonzero in the bytes that are no digit
      const std::uint64_t mark =
          (((other & (0x7F * kOnes)) + 0x7F * kOnes) | other) & (0x80 * kOnes);
      // The bytes before the first digit, in the low end of x.
      const int lead = mark == 0 ? 0 : (71 - std::countl_zero(mark)) / 8;
      const std::uint64_t leadBits =
          lead == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * lead)) - 1;
      if ((mark & ~leadBits) == 0 && ((x ^ (0x20 * kOnes)) & leadBits) == 0) {
        // Blanks count as leading zeros (20h has no low bits).
        std::uint64_t v = ((x & (0x0F * kOnes)) * 2561) >> 8;
        v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
        block = static_cast<std::uint32_t>(((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32);
        return true;
      }
    }
  }
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  std::size_t i = 0;
  while (i < fieldBytes.size() && blank(fieldBytes[i])) ++i;
  std::uint64_t n = 0;
  for (; i < fieldBytes.size() && fieldBytes[i] >= '0' && fieldBytes[i] <= '9'; ++i) {
    n = n * 10 + static_cast<unsigned>(fieldBytes[i] - '0');
    if (n > 0xFFFFFFFFu) return false;
  }
  while (i < fieldBytes.size() && blank(fieldBytes[i])) ++i;
  if (i != fieldBytes.size()) return false;
  block = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace tobrix::table
