/*
 * Moves bytes between host files and descriptors, reporting failure as errno values. A copy checks
 * the source, opens the target and then lets readInPieces pull blocks of up to kCopyPiece bytes,
 * each passed to writeAll before the next is read. The first error from either side ends the loop
 * and decides what becomes of the target.
 */
#include "dos/host/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/host/data_file.h"

namespace tobrix::dos {

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing sets no errno, so it is reported as a full disc; trying again
    // might never end.
    if (n == 0) return ENOSPC;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int anonymousTempFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Not every file system supports O_TMPFILE; the fallback unlinks its named file at once, so it
  // too vanishes when the descriptor closes.
  std::string name = base + "/tobrix-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool sameFile(int fd, const std::string& path) {
  struct stat sa, sb;
  return ::fstat(fd, &sa) == 0 && ::stat(path.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int readInPieces(const std::string& source, const std::function<int(std::string_view)>& sink) {
  // Only a file is copied: a pipe or a device named like an archive on the
  // disc would keep the copy waiting for ever.
  int error = 0;
  int in = openDataFile(source, O_RDONLY, error);
  if (in < 0) return error;
  char buffer[kCopyPiece];
  while (true) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    if ((error = sink(std::string_view(buffer, static_cast<std::size_t>(n)))) != 0) break;
  }
  ::close(in);
  return error;
}

int copyHostFile(const std::string& source, const std::string& target, bool append) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // Must come before the open: O_TRUNC on the source itself would empty it before a byte was read.
  if (!S_ISREG(st.st_mode) || sameFile(source, target)) return EINVAL;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int out = ::open(target.c_str(), flags, 0666);
  if (out < 0) return errno;
  struct stat made;
  bool regular = ::fstat(out, &made) == 0 && S_ISREG(made.st_mode);
  int error = readInPieces(source, [out](std::string_view piece) { return writeAll(out, piece); });
  // Some file systems report a failed write only at close; an earlier error is kept as the cause.
  if (::close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    // A half-written copy is worse than none; devices are left alone.
    if (regular && !append) ::unlink(target.c_str());
    return error;
  }
  if (!regular) return 0;
  if (!append) {
    // Set after the close, so that no later write can move the modification time again.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
  }
  return 0;
}

}  // namespace tobrix::dos
