#include "host/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/file_copy.h"

namespace tobrix::host {

namespace {

struct OpenDataFile {
  int fd;
  dev_t device;
  ino_t inode;
};

std::vector<OpenDataFile>& openDataFiles() {
  static std::vector<OpenDataFile> files;
  return files;
}

bool isOpenDataFile(const struct stat& st) {
  return std::any_of(openDataFiles().begin(), openDataFiles().end(), [&](const OpenDataFile& f) {
    return f.device == st.st_dev && f.inode == st.st_ino;
  });
}

// The mode a plain create gives a new file.
mode_t createMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The temporaries being written right now, for the ending signals to
// remove: fixed slots that a signal handler reads without a lock or an
// allocation. A slot is free (0), being filled (1) or names a temporary (2).
constexpr int kTempSlots = 64;
struct TempSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
TempSlot tempSlots[kTempSlots];

int noteTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    if (!tempSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(tempSlots[i].path, path.c_str(), path.size() + 1);
    tempSlots[i].state.store(2);
    return i;
  }
  return -1;  // more at once than ever happens: only the next start removes it then
}

void forgetTemporary(int slot) {
  if (slot >= 0) tempSlots[slot].state.store(0);
}

// A lock on the open temporary, for as long as this program may still
// write it: a later start tells a temporary in use from one left behind by
// it (removeAbandonedTemporaries). The lock is the description's, so the
// duplicate kept in `lockFd` holds it while the file itself is closed and
// renamed. It covers one byte far past any file's end, where it cannot meet
// the locks of a library that writes the file by its name (SQLite locks
// bytes from 1 GiB on). No lock service: no lock, and the temporary is never
// taken for left behind.
constexpr off_t kTemporaryLockByte = off_t{1} << 62;
struct flock temporaryLock(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kTemporaryLockByte;
  lock.l_len = 1;
  return lock;
}

int lockTemporary(int fd) {
  struct flock lock = temporaryLock(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return -1;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Whether `name` is a temporary's name for a target: the target's name, a
// dot and the six letters or digits mkostemp puts in.
bool temporaryTarget(std::string_view name, std::string_view& target) {
  constexpr std::size_t kSuffix = 7;
  if (name.size() <= kSuffix || name[name.size() - kSuffix] != '.') return false;
  for (char c : name.substr(name.size() - kSuffix + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  target = name.substr(0, name.size() - kSuffix);
  return true;
}

}  // namespace

void removeOwnTemporaries() noexcept {
  for (TempSlot& slot : tempSlots) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
}

int removeAbandonedTemporaries(const std::string& dir,
                               const std::function<bool(std::string_view target)>& ours) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view target;
    if (!temporaryTarget(entry->d_name, target) || !ours(target)) continue;
    const std::string path = dir + "/" + entry->d_name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    struct flock lock = temporaryLock(F_RDLCK);
    // Only a regular file that no program holds, still under that name.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::fcntl(fd, F_OFD_SETLK, &lock) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(listing);
  return removed;
}

void syncDirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void noteOpenDataFile(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  forgetOpenDataFile(fd);
  openDataFiles().push_back({fd, st.st_dev, st.st_ino});
}

void forgetOpenDataFile(int fd) {
  auto& files = openDataFiles();
  files.erase(std::remove_if(files.begin(), files.end(),
                             [fd](const OpenDataFile& f) { return f.fd == fd; }),
              files.end());
}

bool isOpenDataFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && isOpenDataFile(st);
}

bool isNoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

ReplacingFile::~ReplacingFile() { abandon(); }

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : fd_(other.fd_),
      direct_(other.direct_),
      synced_(other.synced_),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      lockFd_(other.lockFd_),
      slot_(other.slot_),
      written_(other.written_),
      startedTo_(other.startedTo_) {
  other.fd_ = -1;
  other.lockFd_ = -1;
  other.slot_ = -1;
  other.temp_.clear();
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    abandon();
    fd_ = other.fd_;
    direct_ = other.direct_;
    synced_ = other.synced_;
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    lockFd_ = other.lockFd_;
    slot_ = other.slot_;
    written_ = other.written_;
    startedTo_ = other.startedTo_;
    other.fd_ = -1;
    other.lockFd_ = -1;
    other.slot_ = -1;
    other.temp_.clear();
  }
  return *this;
}

int ReplacingFile::open(const std::string& target, bool devices, Durability durability) {
  abandon();
  target_ = target;
  direct_ = false;
  synced_ = durability == Durability::Synced;
  mode_t mode = createMode();
  if (isInDiscImage(target)) return EROFS;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (isOpenDataFile(st)) return EBUSY;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISCHR(st.st_mode) && devices) {
      int error = 0;
      int fd = openOutputFile(target, O_WRONLY, error);
      if (fd < 0) return error;
      struct stat opened;
      if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
        // Something else took the device's place: take it as a new file.
        ::close(fd);
      } else {
        fd_ = fd;
        direct_ = true;
        return 0;
      }
    } else if (!S_ISREG(st.st_mode)) {
      return EINVAL;
    } else {
      mode = st.st_mode & 07777;
    }
  } else if (errno != ENOENT && errno != ELOOP) {
    // A dangling link is ENOENT and a loop of links ELOOP: both are
    // replaced like a missing file.
    return errno;
  }
  std::string temp = target + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // mkostemp makes the file private; give it the mode it should have.
  ::fchmod(fd, mode);
  fd_ = fd;
  lockFd_ = lockTemporary(fd);
  slot_ = noteTemporary(temp);
  temp_ = std::move(temp);
  written_ = startedTo_ = 0;
  return 0;
}

int ReplacingFile::write(std::string_view data) {
  if (int error = writeAll(fd_, data); error != 0) {
    // What went in of it is taken out again, and its room given back: the
    // same bytes can be written again once there is room.
    if (!direct_ && ::ftruncate(fd_, static_cast<off_t>(written_)) == 0)
      ::lseek(fd_, static_cast<off_t>(written_), SEEK_SET);
    return error;
  }
  wrote(written_ + data.size());
  return 0;
}

// A synced commit waits for the disk, and a rename over an old file starts
// the new one's writing inside the rename (ext4 does, so that a crash does
// not leave it empty): either way, have the disk write what is done while
// the rest is made, so that little is left to wait for at the end.
void ReplacingFile::wrote(std::uint64_t end) {
  if (end <= written_) return;
  written_ = end;
  if (!direct_ && written_ - startedTo_ >= kWritebackStep) {
    ::sync_file_range(fd_, static_cast<off_t>(startedTo_),
                      static_cast<off_t>(written_ - startedTo_), SYNC_FILE_RANGE_WRITE);
    startedTo_ = written_;
  }
}

int ReplacingFile::writeAt(std::uint64_t offset, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  wrote(offset + data.size());
  return 0;
}

int ReplacingFile::reserve(std::uint64_t size) {
  if (fd_ < 0 || direct_) return EBADF;
  int error;
  do {
    error = ::fallocate(fd_, 0, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
  } while (error == EINTR);
  return error;
}

int ReplacingFile::sync() {
  if (fd_ < 0) return EBADF;
  if (synced_ && !direct_ && ::fsync(fd_) != 0 && errno != EINVAL) return errno;
  return 0;
}

int ReplacingFile::commit() {
  if (fd_ < 0) return EBADF;
  int error = 0;
  if (synced_ && !direct_ && ::fsync(fd_) != 0 && errno != EINVAL) error = errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && !direct_ && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    abandon();
    return error;
  }
  if (synced_ && !direct_) syncDirectoryOf(target_);
  letGoOfTemporary();
  return 0;
}

void ReplacingFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  letGoOfTemporary();
}

void ReplacingFile::letGoOfTemporary() {
  forgetTemporary(slot_);
  slot_ = -1;
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
  temp_.clear();
}

}  // namespace tobrix::host
