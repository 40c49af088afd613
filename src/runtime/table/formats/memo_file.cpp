#include "runtime/table/formats/memo_file.h"

#include <algorithm>
#include <cstring>

#include "runtime/table/io/file_damaged.h"
#include "runtime/table/io/little_endian.h"
#include "runtime/table/io/read_buffer.h"

namespace tobrix::table {

namespace {
constexpr std::size_t kJumpBytes = 2 * dbt::kBlockSize;
}  // namespace

std::unique_ptr<MemoFile> MemoFile::open(std::string_view name, bool writable, MemoFormat format) {
  std::unique_ptr<MemoFile> memo;
  withRetry([&] { memo = std::make_unique<MemoFile>(File::openExisting(name, writable), format); });
  return memo;
}

std::unique_ptr<MemoFile> MemoFile::create(std::string_view name) {
  File file = File::create(name);
  unsigned char header[dbt::kBlockSize] = {};
  writeLe32(header + dbt::kNextFreeOffset, 1);
  header[dbt::kVersionOffset] = dbt::kVersion;
  file.writeAt(0, header, sizeof header);
  return std::make_unique<MemoFile>(std::move(file));
}

MemoFile::MemoFile(File file, MemoFormat format) : file_(std::move(file)), format_(format) {
  size_ = file_.size();
  const std::size_t headerBytes =
      format_ == MemoFormat::DBase4 ? dbt::kBlockSizeOffset + 2 : dbt::kNextFreeOffset + 4;
  unsigned char header[dbt::kBlockSizeOffset + 2] = {};
  if (size_ < headerBytes) {
    throw FileDamaged(ErrorKind::OpenError, file_.name(), "not a memo file: no header");
  }
  file_.readAt(0, header, headerBytes, headerBytes);
  nextFree_ = readLe32(header + dbt::kNextFreeOffset);
  if (format_ == MemoFormat::DBase4) {
    std::uint16_t size = readLe16(header + dbt::kBlockSizeOffset);
    if (size != 0) blockSize_ = size;
  }
  // The counter of a damaged header is only used for appending; keep new
  // memos past everything that is in the file.
  std::uint64_t blocksInFile = (size_ + blockSize_ - 1) / blockSize_;
  if (nextFree_ < blocksInFile || nextFree_ == 0) {
    nextFree_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, blocksInFile));
  }
}

std::unique_ptr<MemoFile> MemoFile::reader(std::size_t windowBytes) const {
  File file = file_.duplicate();
  if (!file.isOpen()) return nullptr;
  try {
    auto reader = std::make_unique<MemoFile>(std::move(file), format_);
    reader->windowBytes_ = windowBytes;
    return reader;
  } catch (const RuntimeError&) {
    return nullptr;
  }
}

void MemoFile::appendText(std::uint32_t block, std::string& out) {
  const std::size_t start = out.size();
  if (read(block, out, dbt::kMaxMemoBytes) == Read::Whole) return;
  out.resize(start);
  throw FileDamaged(ErrorKind::OpenError, file_.name(), problem_);
}

void MemoFile::appendField(std::string_view fieldBytes, std::string& out) {
  const std::size_t start = out.size();
  if (readField(fieldBytes, out)) return;
  out.resize(start);
  throw FileDamaged(ErrorKind::OpenError, file_.name(), problem_);
}

bool MemoFile::readText(std::uint32_t block, std::string& out, std::size_t limit) {
  const std::size_t start = out.size();
  switch (read(block, out, std::min(limit, dbt::kMaxMemoBytes))) {
    case Read::Whole: return true;
    case Read::Cut: return limit < dbt::kMaxMemoBytes;
    case Read::Unreadable: break;
  }
  out.resize(start);
  return false;
}

bool MemoFile::readField(std::string_view fieldBytes, std::string& out, std::size_t limit) {
  std::uint32_t block = 0;
  if (!parseMemoPointer(fieldBytes, block)) {
    std::string_view shown =
        fieldBytes.substr(std::min(fieldBytes.find_first_not_of(' '), fieldBytes.size()));
    shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
    problem_ = "memo pointer \"" + std::string(shown) + "\" is not a block number";
    return false;
  }
  return readText(block, out, limit);
}

// Cut: the memo runs on past `limit` bytes, of which `out` has the first.
MemoFile::Read MemoFile::read(std::uint32_t block, std::string& out, std::size_t limit) {
  problem_.clear();
  if (block == 0) return Read::Whole;
  const Read result =
      format_ == MemoFormat::DBase4 ? readDBase4(block, out, limit) : readDBase3(block, out, limit);
  if (result == Read::Cut && limit >= dbt::kMaxMemoBytes) {
    problem_ = "memo block " + std::to_string(block) + " runs on past " +
               std::to_string(dbt::kMaxMemoBytes >> 20) + " MiB";
  }
  return result;
}

std::size_t MemoFile::neededAt(std::uint64_t at, std::size_t count) const {
  return at >= size_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - at));
}

MemoFile::Read MemoFile::readDBase3(std::uint32_t block, std::string& out, std::size_t limit) {
  std::uint64_t at = static_cast<std::uint64_t>(block) * dbt::kBlockSize;
  if (at >= size_) {
    problem_ = "memo block " + std::to_string(block) + " is past the end of the file";
    return Read::Unreadable;
  }
  std::size_t taken = 0;
  while (at < size_) {
    if (at < windowStart_ || at >= windowStart_ + window_.size()) {
      // Reading on from the window (a long memo, or memos in record order)
      // or just before it (memos read backwards) doubles the read up to the
      // whole window; a jump elsewhere, as memos met in index order are,
      // reads a small piece.
      const std::uint64_t end = windowStart_ + window_.size();
      const bool onward = !window_.empty() && at >= end && at < end + windowBytes_;
      const bool backward =
          !window_.empty() && at < windowStart_ && windowStart_ - at < windowBytes_;
      readSize_ = onward || backward ? std::min(windowBytes_, readSize_ * 2) : kJumpBytes;
      std::uint64_t start = at;
      if (onward && at < end + readSize_) {
        // The next window follows this one, where the read-ahead started
        // it, though the memo begins a little further on: an unused block
        // between memos, or an end mark that ran into the next block.
        start = end;
      } else if (backward) {
        start = windowStart_ > readSize_ ? windowStart_ - readSize_ : 0;
        start = std::min(start, at);
      }
      // Windows start on a line of the file (memos start on blocks): the
      // bytes read need no lead.
      start -= leadOf(start);
      // The bytes up to the size the file had when opened are there, unless
      // it has become shorter since: a read error, not the end of a memo.
      if (!ahead_ || !ahead_->take(start, readSize_, window_)) {
        file_.readInto(start, readSize_, window_, neededAt(start, readSize_));
      }
      const std::size_t got = window_.size();
      windowStart_ = start;
      // Memos in file order at the whole window: the next one is read while
      // this one is gone through.
      if (onward && readSize_ == windowBytes_ && got == readSize_ && start + got < size_) {
        if (!ahead_) ahead_ = std::make_unique<ReadAhead>(file_);
        ahead_->start(start + got, windowBytes_, neededAt(start + got, windowBytes_));
      }
      if (at >= start + got) break;
    }
    const char* from = window_.data() + (at - windowStart_);
    std::size_t avail = window_.size() - static_cast<std::size_t>(at - windowStart_);
    const void* end = std::memchr(from, dbt::kEndMark, avail);
    std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - from) : avail;
    if (n > limit - taken) {
      out.append(from, limit - taken);
      return Read::Cut;
    }
    out.append(from, n);
    taken += n;
    if (end) return Read::Whole;
    at += n;
  }
  return Read::Whole;
}

MemoFile::Read MemoFile::readDBase4(std::uint32_t block, std::string& out, std::size_t limit) {
  auto damaged = [&](const char* what) {
    problem_ = "memo block " + std::to_string(block) + " " + what;
    return Read::Unreadable;
  };
  const std::uint64_t at = static_cast<std::uint64_t>(block) * blockSize_;
  unsigned char head[dbt::kMemoHeadSize];
  if (at + sizeof head > size_) return damaged("is past the end of the file");
  file_.readAt(at, head, sizeof head, sizeof head);
  if (std::memcmp(head, dbt::kMemoMark, sizeof dbt::kMemoMark) != 0) {
    return damaged("does not start with a memo head");
  }
  const std::uint32_t length = readLe32(head + sizeof dbt::kMemoMark);
  if (length < dbt::kMemoHeadSize || at + length > size_) {
    return damaged("has a length that does not fit the file");
  }
  const std::size_t textLength = std::min<std::size_t>(length - dbt::kMemoHeadSize, limit);
  const std::size_t start = out.size();
  out.resize(start + textLength);
  try {
    file_.readAt(at + dbt::kMemoHeadSize, out.data() + start, textLength, textLength);
  } catch (...) {
    out.resize(start);
    throw;
  }
  return textLength < length - dbt::kMemoHeadSize ? Read::Cut : Read::Whole;
}

std::uint32_t MemoFile::append(std::string_view text) {
  std::uint32_t block = nextFree_;
  std::string data;
  if (format_ == MemoFormat::DBase4) {
    data.assign(reinterpret_cast<const char*>(dbt::kMemoMark), sizeof dbt::kMemoMark);
    unsigned char length[4];
    writeLe32(length, static_cast<std::uint32_t>(text.size() + dbt::kMemoHeadSize));
    data.append(reinterpret_cast<const char*>(length), sizeof length);
    data.append(text);
  } else {
    data.assign(text);
    data.push_back(static_cast<char>(dbt::kEndMark));
    data.push_back(static_cast<char>(dbt::kEndMark));
  }
  std::size_t blocks = (data.size() + blockSize_ - 1) / blockSize_;
  data.resize(blocks * blockSize_, '\0');
  std::uint64_t at = static_cast<std::uint64_t>(block) * blockSize_;
  file_.writeAt(at, data.data(), data.size());
  nextFree_ = static_cast<std::uint32_t>(block + blocks);
  size_ = std::max<std::uint64_t>(size_, at + data.size());
  window_.clear();
  if (ahead_) ahead_->drop();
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
    if (n > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace tobrix::table
