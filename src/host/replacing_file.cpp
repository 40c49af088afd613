#include "host/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/file_copy.h"

namespace tobrix::dos {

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

}  // namespace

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
      written_(other.written_),
      startedTo_(other.startedTo_) {
  other.fd_ = -1;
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
    written_ = other.written_;
    startedTo_ = other.startedTo_;
    other.fd_ = -1;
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
  temp_.clear();
  return 0;
}

void ReplacingFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace tobrix::dos
