#include "host/folder_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/data_file.h"

namespace tobrix::host {

std::string folderUserName(FolderUser user) {
  switch (user) {
    case FolderUser::Browser: return "tobrix, the browser";
    case FolderUser::IndexTool: return "tobrix-db, building index files there";
  }
  return "a program of another kind";
}

int FolderHold::take(const std::string& path, FolderUser user, std::optional<FolderUser>& holder) {
  release();
  holder.reset();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct flock mine = {};
  mine.l_type = F_RDLCK;
  mine.l_whence = SEEK_SET;
  mine.l_start = static_cast<int>(user);
  mine.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &mine) != 0) {
    const int why = errno;
    ::close(fd);
    if (why == EAGAIN || why == EACCES) return kSharingViolation;
    // No locks on this file system (EINVAL, ENOLCK, EOPNOTSUPP): go on as
    // the tables do there.
    held_ = true;
    return 0;
  }
  // Locks of our own open description never conflict with a write lock
  // asked about on it, so whatever is found is another program's.
  struct flock other = {};
  other.l_type = F_WRLCK;
  other.l_whence = SEEK_SET;
  other.l_start = 0;
  other.l_len = 0;
  if (::fcntl(fd, F_OFD_GETLK, &other) == 0 && other.l_type != F_UNLCK) {
    ::close(fd);
    if (other.l_len == 1 && (other.l_start == static_cast<int>(FolderUser::Browser) ||
                             other.l_start == static_cast<int>(FolderUser::IndexTool)))
      holder = static_cast<FolderUser>(other.l_start);
    return kSharingViolation;
  }
  fd_ = fd;
  held_ = true;
  return 0;
}

void FolderHold::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_ = false;
}

}  // namespace tobrix::host
