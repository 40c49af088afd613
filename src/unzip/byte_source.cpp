/*
 * Reads exact ranges from a descriptor, either directly or through a file layout. Reads carry
 * their own position and do not move a shared file offset.
 */
#include "unzip/byte_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/data_file.h"

namespace tobrix::unzip {

bool ByteSource::read(std::uint64_t at, void* into, std::size_t size) const {
  // Subtracting avoids a sum that could wrap: with length 100, at 90 and size 20, 20 exceeds the
  // 10 left.
  if (at > length_ || size > length_ - at) return false;
  if (layout_) return host::readLaidOut(fd_, *layout_, offset_ + at, into, size) == size;
  auto* out = static_cast<unsigned char*>(into);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset_ + at + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ends before the range does.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<OpenFile> OpenFile::open(const std::string& path, int* error) {
  auto layout = std::make_shared<host::FileLayout>();
  int failure = 0;
  const int fd = host::openDataFile(path, O_RDONLY | O_CLOEXEC, failure, *layout);
  if (fd < 0) {
    if (error) *error = failure;
    return std::nullopt;
  }
  const std::uint64_t size = host::sizeLaidOut(fd, *layout);
  return OpenFile(fd, size, std::move(layout));
}

OpenFile::~OpenFile() {
  // A moved-from object holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tobrix::unzip
