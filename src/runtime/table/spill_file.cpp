/*
 * Stores sorted runs in a file from tmpfile(), falling back to memory when it takes no more.
 * putAside() tries append() first and keeps the run's own bytes if that fails. Reads and writes
 * use the descriptor under the stream, so stdio buffers nothing and its position plays no part.
 */
#include "runtime/table/spill_file.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/lang/error.h"

namespace tobrix::table {

SpillFile::~SpillFile() {
  if (file_) std::fclose(file_);
}

SpillFile::SpillFile(SpillFile&& other) noexcept
    : file_(other.file_), failed_(other.failed_), size_(other.size_) {
  // Leaves the stream with one owner, so it is closed once.
  other.file_ = nullptr;
}

bool SpillFile::append(const char* data, std::size_t size, std::uint64_t& offset) {
  if (!file_ && !failed_) file_ = std::tmpfile();
  if (!file_ || failed_) {
    failed_ = true;
    return false;
  }
  const int fd = ::fileno(file_);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(size_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The offset is where this piece began: after 100 bytes, a piece of 50 gets offset 100 and size_
  // becomes 150.
  offset = size_;
  size_ += size;
  return true;
}

void SpillFile::read(char* data, std::size_t size, std::uint64_t offset) const {
  const int fd = file_ ? ::fileno(file_) : -1;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw RuntimeError(ErrorKind::DiskFull, "index sort", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
}

SortedRun putAside(SpillFile& spill, std::vector<char>&& run, std::uint64_t items) {
  std::uint64_t offset = 0;
  // The run is not moved from here; its bytes stay with the caller's vector.
  if (spill.append(run.data(), run.size(), offset)) return SortedRun{items, offset, run.size(), {}};
  const std::uint64_t bytes = run.size();
  return SortedRun{items, 0, bytes, std::move(run)};
}

}  // namespace tobrix::table
