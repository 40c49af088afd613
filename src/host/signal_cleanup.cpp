#include "host/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/replacing_file.h"

namespace tobrix::host {

namespace {

std::atomic<int> folderToEmpty{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kDeepestFolder = 8;

// Removes what it can in the open directory `dir`. A directory read while
// its entries go may skip some, so it is read again until a pass removes
// nothing.
void removeEverythingIn(int dir, int depth) {
  for (int pass = 0; pass < 8; ++pass) {
    if (::lseek(dir, 0, SEEK_SET) < 0) return;
    bool removed = false;
    alignas(dirent64) char buffer[2048];
    for (;;) {
      const ssize_t n = ::getdents64(dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (::unlinkat(dir, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (errno != EISDIR || depth >= kDeepestFolder) continue;
        // A folder stored without permissions must still be opened.
        ::fchmodat(dir, name, S_IRWXU, 0);
        const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          removeEverythingIn(sub, depth + 1);
          ::close(sub);
        }
        if (::unlinkat(dir, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

}  // namespace

void emptyFolderOnEndingSignal(int dir) { folderToEmpty.store(dir); }

void forgetFolderToEmpty(int dir) {
  int expected = dir;
  folderToEmpty.compare_exchange_strong(expected, -1);
}

void cleanUpForEndingSignal() {
  const int saved = errno;
  removeOwnTemporaries();
  const int dir = folderToEmpty.exchange(-1);
  if (dir >= 0) removeEverythingIn(dir, 0);
  errno = saved;
}

}  // namespace tobrix::host
