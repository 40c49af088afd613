/*
 * Reads and appends memo texts in 512-byte blocks through one cached window of the file. Opening
 * and creating both end in the constructor, which takes the next free block from the header and
 * corrects it against the file size. appendText() refills the window as it goes, and the size of
 * each read depends on where the last window lay. append() writes at the next free block, empties
 * the window and moves the counter in memory only, so flush() has to follow for the header to get
 * it.
 */
#include "runtime/table/memo_file.h"

#include <algorithm>
#include <cstring>

namespace tobrix::table {

namespace {
constexpr std::size_t kWindowBytes = 64 * 1024;
constexpr std::size_t kJumpBytes = 2 * dbt::kBlockSize;
}  // namespace

std::unique_ptr<MemoFile> MemoFile::open(std::string_view name, bool writable) {
  std::unique_ptr<MemoFile> memo;
  // The constructor runs inside the retry too, so a header it rejects is met here like a failed
  // open.
  withRetry([&] { memo = std::make_unique<MemoFile>(File::openExisting(name, writable)); });
  return memo;
}

std::unique_ptr<MemoFile> MemoFile::create(std::string_view name) {
  File file = File::create(name);
  unsigned char header[dbt::kBlockSize] = {};
  writeLe32(header + dbt::kNextFreeOffset, 1);
  header[dbt::kVersionOffset] = dbt::kVersion;
  // Has to come before the constructor, which reads the counter back and throws on a file under 4
  // bytes.
  file.writeAt(0, header, sizeof header);
  return std::make_unique<MemoFile>(std::move(file));
}

MemoFile::MemoFile(File file) : file_(std::move(file)) {
  size_ = file_.size();
  unsigned char header[4] = {};
  if (size_ < 4 || file_.readAt(0, header, 4) != 4) {
    throw FileDamaged(ErrorKind::OpenError, file_.name(), "not a memo file: no header");
  }
  nextFree_ = readLe32(header);
  // The counter of a damaged header is only used for appending; keep new
  // memos past everything that is in the file.
  std::uint64_t blocksInFile = (size_ + dbt::kBlockSize - 1) / dbt::kBlockSize;
  // A 1100-byte file takes up 3 blocks, so a counter of 2 becomes 3; a larger counter is kept.
  if (nextFree_ < blocksInFile || nextFree_ == 0) {
    nextFree_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, blocksInFile));
  }
}

void MemoFile::appendText(std::uint32_t block, std::string& out) {
  if (block == 0) return;
  std::uint64_t at = static_cast<std::uint64_t>(block) * dbt::kBlockSize;
  if (at >= size_) {
    throw FileDamaged(ErrorKind::OpenError, file_.name(),
                      "memo block " + std::to_string(block) + " is past the end of the file");
  }
  std::size_t taken = 0;
  while (at < size_) {
    if (at < windowStart_ || at >= windowStart_ + window_.size()) {
      // Reading on from the window (a long memo, or memos in record order)
      // or just before it (memos read backwards) doubles the read up to the
      // whole window; a jump elsewhere, as memos met in index order are,
      // reads a small piece.
      const std::uint64_t end = windowStart_ + window_.size();
      const bool onward = !window_.empty() && at >= end && at < end + kWindowBytes;
      const bool backward =
          !window_.empty() && at < windowStart_ && windowStart_ - at < kWindowBytes;
      // Reads grow from 1024 bytes to 2048, 4096 and on to 65536 while misses stay near the
      // window.
      readSize_ = onward || backward ? std::min(kWindowBytes, readSize_ * 2) : kJumpBytes;
      std::uint64_t start = at;
      if (backward) {
        start = windowStart_ > readSize_ ? windowStart_ - readSize_ : 0;
        // With the window at 10240 and a read of 2048, start is 8192; a memo at 4096 lies before
        // that, so the read begins at 4096 or it would miss the memo.
        start = std::min(start, at);
      }
      window_.resize(readSize_);
      std::size_t got = file_.readAt(start, window_.data(), window_.size());
      window_.resize(got);
      windowStart_ = start;
      if (at >= start + got) break;
    }
    const char* from = window_.data() + (at - windowStart_);
    std::size_t avail = window_.size() - static_cast<std::size_t>(at - windowStart_);
    const void* end = std::memchr(from, dbt::kEndMark, avail);
    std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - from) : avail;
    if (taken + n > dbt::kMaxMemoBytes) {
      throw FileDamaged(ErrorKind::OpenError, file_.name(),
                        "memo at block " + std::to_string(block) + " has no end mark");
    }
    out.append(from, n);
    taken += n;
    // Without a mark the loop goes on into the next window, and the end of the file ends the memo.
    if (end) return;
    at += n;
  }
}

std::uint32_t MemoFile::append(std::string_view text) {
  std::uint32_t block = nextFree_;
  std::size_t bytes = text.size() + 2;
  // A text of 510 bytes and its two marks fill one block; 511 bytes take two.
  std::size_t blocks = (bytes + dbt::kBlockSize - 1) / dbt::kBlockSize;
  std::string data(text);
  data.push_back(static_cast<char>(dbt::kEndMark));
  data.push_back(static_cast<char>(dbt::kEndMark));
  data.resize(blocks * dbt::kBlockSize, '\0');
  std::uint64_t at = static_cast<std::uint64_t>(block) * dbt::kBlockSize;
  file_.writeAt(at, data.data(), data.size());
  nextFree_ = static_cast<std::uint32_t>(block + blocks);
  size_ = std::max<std::uint64_t>(size_, at + data.size());
  window_.clear();
  return block;
}

void MemoFile::flush() {
  unsigned char counter[4];
  writeLe32(counter, nextFree_);
  file_.writeAt(dbt::kNextFreeOffset, counter, 4);
}

std::uint32_t memoBlockNumber(std::string_view fieldBytes) {
  std::uint64_t n = 0;
  bool digits = false;
  for (char c : fieldBytes) {
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') break;
    digits = true;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so n cannot overflow: 4294967296 gives 0, no memo.
    if (n > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace tobrix::table
