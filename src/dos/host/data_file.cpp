#include "dos/host/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tobrix::dos {

namespace {

int openChecked(const std::string& path, int flags, int& error, mode_t mode, bool devices) {
  // O_NONBLOCK so that opening a FIFO with no writer returns at once; the
  // check after the open looks at what was opened, so nothing can be put in
  // its place between a check and the open.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) && !(devices && S_ISCHR(st.st_mode))) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -1;
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int openDataFile(const std::string& path, int flags, int& error, mode_t mode) {
  return openChecked(path, flags, error, mode, false);
}

int openOutputFile(const std::string& path, int flags, int& error, mode_t mode) {
  return openChecked(path, flags, error, mode, true);
}

}  // namespace tobrix::dos
