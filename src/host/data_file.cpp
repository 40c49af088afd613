#include "host/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "host/disc_images.h"

namespace tobrix::dos {

namespace {

bool writes(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

int openChecked(const std::string& path, int flags, int& error, mode_t mode, bool devices) {
  // A file in a disc image has no descriptor of its own (openLaidOut reads
  // it), and nothing is ever written there.
  if (imageLocation(path)) {
    error = writes(flags) ? EROFS : EINVAL;
    return -1;
  }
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
  if (writes(flags) && isDiscImageFile(st)) {
    error = EROFS;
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

int openDataFile(const std::string& path, int flags, int& error, FileLayout& layout) {
  layout = FileLayout();
  if (auto where = imageLocation(path)) return openInImage(*where, writes(flags), layout, error);
  return openChecked(path, flags, error, 0644, false);
}

int openOutputFile(const std::string& path, int flags, int& error, mode_t mode) {
  return openChecked(path, flags, error, mode, true);
}

namespace {

// The files this program holds: one lock descriptor each, shared by every
// hold on the file.
struct HeldFile {
  int lockFd = -1;
  int holds = 0;
  Sharing sharing = Sharing::Exclusive;
};

std::map<std::pair<std::uint64_t, std::uint64_t>, HeldFile>& heldFiles() {
  static std::map<std::pair<std::uint64_t, std::uint64_t>, HeldFile> files;
  return files;
}

// Opens a descriptor of its own on the file at `path` that is the file `st`
// describes, for the lock: for writing when an exclusive hold can have it
// (a write lock needs it), else for reading. A file without a single write
// permission bit is one its owner marked read-only, and is held as one even
// by root, who could open it for writing. -1 with `error` on failure.
int openLockDescriptor(const std::string& path, const struct stat& st, bool wantWrite,
                       bool& writable, int& error) {
  const int common = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  writable = false;
  if (wantWrite && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) {
    fd = ::open(path.c_str(), O_RDWR | common);
    if (fd >= 0) {
      writable = true;
    } else if (errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY) {
      error = errno;
      return -1;
    }
  }
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | common);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat now;
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    // Another file has taken the name since the open: as good as in use.
    ::close(fd);
    error = kSharingViolation;
    return -1;
  }
  return fd;
}

}  // namespace

FileHold::FileHold(FileHold&& other) noexcept
    : held_(std::exchange(other.held_, false)), device_(other.device_), inode_(other.inode_) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
  if (this != &other) {
    release();
    held_ = std::exchange(other.held_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

bool FileHold::take(int fd, const std::string& path, Sharing sharing, int& error) {
  release();
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return false;
  }
  const auto key =
      std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
  auto& files = heldFiles();
  auto found = files.find(key);
  if (found == files.end()) {
    bool writable = false;
    int lockFd = openLockDescriptor(path, st, sharing == Sharing::Exclusive, writable, error);
    if (lockFd < 0) return false;
    struct flock lock = {};
    lock.l_type = writable ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however long it grows
    if (::fcntl(lockFd, F_OFD_SETLK, &lock) != 0) {
      const int why = errno;
      if (why == EAGAIN || why == EACCES) {
        ::close(lockFd);
        error = kSharingViolation;
        return false;
      }
      // No locks on this file system (EINVAL, ENOLCK, EOPNOTSUPP): the
      // program goes on as the DOS runtime did without file sharing.
    }
    found = files.emplace(key, HeldFile{lockFd, 0, sharing}).first;
  }
  ++found->second.holds;
  held_ = true;
  device_ = key.first;
  inode_ = key.second;
  return true;
}

void FileHold::release() {
  if (!held_) return;
  held_ = false;
  auto& files = heldFiles();
  auto found = files.find({device_, inode_});
  if (found == files.end()) return;
  if (--found->second.holds == 0) {
    ::close(found->second.lockFd);
    files.erase(found);
  }
}

bool FileHold::exclusive() const {
  if (!held_) return false;
  auto found = heldFiles().find({device_, inode_});
  return found != heldFiles().end() && found->second.sharing == Sharing::Exclusive;
}

}  // namespace tobrix::dos
