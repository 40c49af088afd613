#include "host/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/replacing_file.h"

namespace tobrix::host {

namespace {

// A character device other than a terminal takes the bytes as they come;
// a terminal would show them raw.
int copyToDevice(const std::string& source, const std::string& target) {
  int out = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) return errno;
  struct stat st;
  if (::fstat(out, &st) != 0 || !S_ISCHR(st.st_mode) || ::isatty(out)) {
    ::close(out);
    return ENXIO;
  }
  int status = ::fcntl(out, F_GETFL);
  if (status >= 0) ::fcntl(out, F_SETFL, status & ~O_NONBLOCK);
  int error = readInPieces(source, [out](std::string_view piece) { return writeAll(out, piece); });
  if (::close(out) != 0 && error == 0) error = errno;
  return error;
}

int appendTo(const std::string& source, const std::string& target) {
  int out = ::open(target.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) return errno == ELOOP ? ENXIO : errno;
  struct stat st;
  if (::fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(out);
    return ENXIO;
  }
  if (isDiscImageFile(st)) {
    ::close(out);
    return EROFS;
  }
  int error = readInPieces(source, [out](std::string_view piece) { return writeAll(out, piece); });
  if (::close(out) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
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
  FileLayout layout;
  int in = openDataFile(source, O_RDONLY, error, layout);
  if (in < 0) return error;
  char buffer[kCopyPiece];
  if (layout.inImage) {
    // A file in a disc image is read at its extents; one that comes out
    // short of its size is a failed read, not a shorter file.
    for (std::uint64_t at = 0; at < layout.size && error == 0;) {
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, layout.size - at));
      std::size_t got = readLaidOut(in, layout, at, buffer, want);
      if (got < want)
        error = EIO;
      else
        error = sink(std::string_view(buffer, got));
      at += got;
    }
    ::close(in);
    return error;
  }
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
  PathStatus from;
  if (int error = statPath(source, from)) return error;
  if (from.isDirectory) return EISDIR;
  if (!from.isRegular) return ENXIO;
  if (sameFile(source, target)) return EINVAL;
  if (isInDiscImage(target)) return EROFS;

  // What is there now, links not followed: a link is replaced like a file.
  struct stat old;
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists && S_ISCHR(old.st_mode)) return copyToDevice(source, target);
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return ENXIO;
  // A read-only file stays as it is, as it did when it was written in place.
  if (exists && S_ISREG(old.st_mode) && ::access(target.c_str(), W_OK) != 0) return errno;
  if (append) return isOpenDataFile(target) ? EBUSY : appendTo(source, target);

  ReplacingFile out;
  int error = out.open(target, false);
  // A link to a pipe or a socket is no more a file than they are.
  if (error == EINVAL) return ENXIO;
  if (error == 0)
    error = readInPieces(source, [&out](std::string_view piece) { return out.write(piece); });
  if (error == 0) error = out.commit();
  if (error != 0) return error;
  struct timespec times[2] = {{static_cast<std::time_t>(from.modified), 0},
                              {static_cast<std::time_t>(from.modified), 0}};
  if (!imageLocation(source)) {
    struct stat st;
    if (::stat(source.c_str(), &st) == 0) {
      times[0] = st.st_atim;
      times[1] = st.st_mtim;
    }
  }
  ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return 0;
}

}  // namespace tobrix::host
