#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstddef>
#include <string>

namespace tobrix::testing {

// No file this process writes grows past `bytes` while the object lives:
// the write that would gets EFBIG, as a quota or a file size limit gives it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

// Mounts a tmpfs of `bytes` over `dir`, a disk that really fills up; false
// where this process may not mount. Undo with unmountTmpfs.
inline bool mountTmpfs(const std::string& dir, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("tobrix-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}
inline void unmountTmpfs(const std::string& dir) { ::umount2(dir.c_str(), MNT_DETACH); }

}  // namespace tobrix::testing
