/*
 * Keeps one directory open by descriptor and lists, empties, reads and prints its entries relative
 * to that descriptor, so a rename or swap of its path cannot redirect the work. The factory checks
 * the directory before handing out an object, and moves pass on the single descriptor, with -1
 * marking an object that owns none. Emptying and listing both take a snapshot of the names first,
 * then look at each entry without following links. Printing opens a file through the same
 * descriptor and feeds it piecewise to a print job.
 */
#include "dos/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/commands.h"
#include "host/dos_file_system.h"
#include "host/file_copy.h"
#include "host/signal_cleanup.h"
#include "host/spooler.h"
#include "runtime/lang/error.h"

namespace tobrix::dos {

namespace {

// Folders nested deeper than this inside a work folder are not walked; an
// unpacker never makes them.
constexpr int kDeepestFolder = 64;

// The names in an open directory, "." and ".." left out.
std::vector<std::string> entriesOf(int dir) {
  std::vector<std::string> names;
  // closedir() also closes the descriptor it was given, so the stream gets a duplicate and the
  // caller's stays open. Both share one read offset, hence the rewind: without it a second listing
  // would start where the last one ended.
  int copy = ::dup(dir);
  if (copy < 0) return names;
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(d);
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

int openFolderAt(int dir, const std::string& name) {
  return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes everything in the open directory `dir`.
bool removeEverythingIn(int dir, int depth) {
  bool whole = true;
  for (const std::string& name : entriesOf(dir)) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished since the listing counts as removed.
      whole = whole && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // The work folder itself is depth 0, so folders found at depth 64 are left in place and the
      // result is false.
      if (depth >= kDeepestFolder) {
        whole = false;
        continue;
      }
      // A folder stored without permissions must still be opened and emptied.
      ::fchmodat(dir, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);
      int sub = openFolderAt(dir, name);
      if (sub < 0) {
        whole = false;
        continue;
      }
      // The recursive call stands first: with `whole` on the left, one earlier failure would
      // short-circuit it and leave this folder's contents.
      whole = removeEverythingIn(sub, depth + 1) && whole;
      ::close(sub);
      if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) whole = false;
    } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
      whole = false;
    }
  }
  return whole;
}

}  // namespace

std::optional<WorkFolder> WorkFolder::open(std::string_view name) {
  const std::string entry = host::DosFileSystem::entryForCreate(".", name);
  struct stat st;
  if (::lstat(entry.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(entry.c_str(), 0777) != 0) return std::nullopt;
  } else if (!S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  // O_NOFOLLOW repeats the link check at the open itself, as the entry may have changed since
  // lstat().
  int fd = ::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // From here the object owns the descriptor, so the refusal below closes it too.
  WorkFolder folder(fd);
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::faccessat(fd, ".", W_OK | X_OK, 0) != 0)
    return std::nullopt;
  // Registered only after the checks, so a refused folder is never set up for emptying.
  host::emptyFolderOnEndingSignal(fd);
  return folder;
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      // Deregistered before closing, since the system may reuse the number for another directory.
      host::forgetFolderToEmpty(fd_);
      ::close(fd_);
    }
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Contents are left as they are; only empty() or an ending signal removes them.
WorkFolder::~WorkFolder() {
  if (fd_ >= 0) {
    host::forgetFolderToEmpty(fd_);
    ::close(fd_);
  }
}

bool WorkFolder::isCurrent() const {
  struct stat mine, here;
  return ::fstat(fd_, &mine) == 0 && ::stat(".", &here) == 0 && mine.st_dev == here.st_dev &&
         mine.st_ino == here.st_ino;
}

bool WorkFolder::empty() const { return removeEverythingIn(fd_, 0); }

std::vector<WorkFile> WorkFolder::files(std::vector<std::string>* others) const {
  std::vector<WorkFile> files;
  std::vector<std::string> names = entriesOf(fd_);
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    struct stat st;
    // An entry gone since the listing appears in neither result.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && host::isPlainFileName(name)) {
      files.push_back({std::move(name), static_cast<std::uint64_t>(st.st_size), st.st_mtime});
    } else if (others) {
      others->push_back(std::move(name));
    }
  }
  return files;
}

bool WorkFolder::openFile(std::string_view name, ReadOnlyFile& file) const {
  return host::isPlainFileName(name) && file.openAt(fd_, name);
}

std::vector<std::string> WorkFolder::print(std::string_view name,
                                           std::source_location where) const {
  std::vector<std::string> trouble;
  withRetry([&] {
    ReadOnlyFile file;
    // A name refused as not plain fails without any system call, so errno is preset to give the
    // error a definite code.
    errno = ENOENT;
    if (!openFile(name, file))
      throw RuntimeError(ErrorKind::OpenError, std::string(name), errno, where);
    host::PrintJob job;
    char piece[host::kCopyPiece];
    int error = 0;
    while (error == 0) {
      const std::size_t got = file.read(piece, sizeof piece);
      if (got == 0) break;
      error = job.write(std::string_view(piece, got));
    }
    // Thrown before finish(), and a retry starts over with a fresh file and job.
    if (error != 0) throw RuntimeError(ErrorKind::OpenError, std::string(name), error, where);
    const int finished = job.finish();
    endIfSignalled();
    if (finished != 0) {
      trouble = host::printerTroubleLines();
      host::clearPrinterTrouble();
    }
  });
  return trouble;
}

}  // namespace tobrix::dos
