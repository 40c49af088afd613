/*
 * Keeps sorted runs in an unnamed temporary file, written at its end and read back by offset.
 * size_ moves on only after a whole append, so offsets given out always point at complete data. A
 * failed append sets failed_ for good, while earlier runs stay readable.
 */
#include "runtime/table/sort/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_copy.h"
#include "runtime/lang/error.h"

namespace tobrix::table {

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

SpillFile::SpillFile(SpillFile&& other) noexcept
    : fd_(other.fd_), failed_(other.failed_), size_(other.size_) {
  other.fd_ = -1;
}

bool SpillFile::append(const char* data, std::size_t size, std::uint64_t& offset) {
  // In the temporary folder (TMPDIR), never beside the catalogue.
  if (fd_ < 0 && !failed_) fd_ = host::anonymousTempFile();
  if (fd_ < 0 || failed_) {
    failed_ = true;
    return false;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(size_ + done));
    if (n < 0 && errno == EINTR) continue;
    // Bytes already written lie past size_ and have no offset given out.
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  offset = size_;
  size_ += size;
  return true;
}

void SpillFile::read(char* data, std::size_t size, std::uint64_t offset) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes means the end of the file and sets no errno, hence EIO.
    if (n <= 0) throw RuntimeError(ErrorKind::DiskFull, "index sort", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
}

void SpillFile::letGo(std::uint64_t from, std::uint64_t to) const {
  // Rounds inward to spare neighbouring bytes: 5000 to 13000 frees 8192 to 12288, while 5000 to
  // 8000 holds no whole page and frees nothing.
  from = (from + kPage - 1) / kPage * kPage;
  to = to / kPage * kPage;
  if (fd_ < 0 || to <= from) return;
  ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
              static_cast<off_t>(to - from));
}

}  // namespace tobrix::table
