#include "host/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "host/disc_images.h"

namespace tobrix::host {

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
// hold on the file, and the lock file made in place of a lock.
struct HeldFile {
  int lockFd = -1;
  int holds = 0;
  Sharing sharing = Sharing::Exclusive;
  std::string lockFile;
};

std::map<std::pair<std::uint64_t, std::uint64_t>, HeldFile>& heldFiles() {
  static std::map<std::pair<std::uint64_t, std::uint64_t>, HeldFile> files;
  return files;
}

bool lockServiceMissing = false;

// The errors of a file system that has no locks to give.
bool noLockService(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

int setLock(int fd, short type) {
  if (lockServiceMissing) return ENOLCK;
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// What a lock file says of its owner: "host pid start", the start time in
// clock ticks since boot (field 22 of /proc/PID/stat), so that a pid the
// system has given to another process since does not pass for the owner.
std::string processStart(pid_t pid) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(name);
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks: count from its end.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return {};
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

std::string ownerText() {
  return hostName() + " " + std::to_string(::getpid()) + " " + processStart(::getpid()) + "\n";
}

// Whether the lock file's owner is gone: a process of this host that no
// longer runs, or runs as another process. An owner on another host cannot
// be told gone.
bool ownerGone(const std::string& lockFile) {
  std::ifstream in(lockFile);
  std::string host, start;
  long pid = 0;
  if (!(in >> host >> pid >> start)) {
    // Being written, or damaged: gone only when it is not new.
    struct stat st;
    return ::stat(lockFile.c_str(), &st) == 0 && st.st_mtime + 10 < std::time(nullptr);
  }
  if (host != hostName() || pid <= 0) return false;
  return processStart(static_cast<pid_t>(pid)) != start;
}

// A program that ends without letting go of its holds (exit with tables
// open) takes its lock files with it.
void removeLockFiles() {
  for (const auto& [key, file] : heldFiles()) {
    if (!file.lockFile.empty()) ::unlink(file.lockFile.c_str());
  }
}

// Makes the lock file of an exclusive hold: 0, kSharingViolation when a
// live owner has one, else the reason it cannot be made.
int makeLockFile(const std::string& lockFile) {
  static const bool removedAtExit = std::atexit(removeLockFiles) == 0;
  (void)removedAtExit;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string text = ownerText();
      const bool written =
          ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      const bool closed = ::close(fd) == 0;
      if (written && closed) return 0;
      const int why = errno;
      ::unlink(lockFile.c_str());
      return why != 0 ? why : EIO;
    }
    if (errno != EEXIST) return errno;
    if (!ownerGone(lockFile)) return kSharingViolation;
    ::unlink(lockFile.c_str());  // left by a program that is gone
  }
  return kSharingViolation;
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
    std::string lockFile;
    if (const int why = setLock(lockFd, writable ? F_WRLCK : F_RDLCK); why != 0) {
      int refused = why == EAGAIN || why == EACCES ? kSharingViolation : why;
      if (noLockService(why)) {
        // No locks on this file system: a lock file stands in for the
        // exclusive hold of a file that can be changed, and is met by a
        // shared one.
        refused = 0;
        const std::string name = lockFileName(path);
        if (sharing == Sharing::Exclusive && writable) {
          refused = makeLockFile(name);
          if (refused == 0) lockFile = name;
        } else if (::access(name.c_str(), F_OK) == 0 && !ownerGone(name)) {
          refused = kSharingViolation;
        }
      }
      if (refused != 0) {
        ::close(lockFd);
        error = refused;
        return false;
      }
    }
    found = files.emplace(key, HeldFile{lockFd, 0, sharing, std::move(lockFile)}).first;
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
    if (!found->second.lockFile.empty()) ::unlink(found->second.lockFile.c_str());
    ::close(found->second.lockFd);
    files.erase(found);
  }
}

bool FileHold::exclusive() const {
  if (!held_) return false;
  auto found = heldFiles().find({device_, inode_});
  return found != heldFiles().end() && found->second.sharing == Sharing::Exclusive;
}

void setLockServiceMissing(bool missing) { lockServiceMissing = missing; }

std::string lockFileName(const std::string& path) { return path + ".LCK"; }

}  // namespace tobrix::host
