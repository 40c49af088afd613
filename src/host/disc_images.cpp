/*
 * Keeps one process-wide list of disc images and answers file questions for host paths that may
 * lead into one. Path functions first ask imageLocation, which splits a path into an image and the
 * names below its root; on a match the answer comes from IsoImage, otherwise from the system.
 * openInImage fills the FileLayout that readLaidOut and sizeLaidOut need to find the file's bytes
 * in the shared image descriptor. A mutex guards the list only while it is scanned or changed, and
 * lookups in an image run after it is released.
 */
#include "host/disc_images.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace tobrix::host {

namespace {

// One image of the drive table. A null image goes with the reason in error, and device and inode
// both 0 mean that the file could not be examined.
struct KnownImage {
  std::string path;  // as the drive table gives it
  std::string real;  // with links resolved
  std::shared_ptr<const IsoImage> image;
  int error = 0;
  std::uint64_t device = 0, inode = 0;
};

std::mutex& imagesMutex() {
  static std::mutex m;
  return m;
}
std::vector<KnownImage>& images() {
  static std::vector<KnownImage> known;
  return known;
}

// The names below `root` in `path`, when `root` is the path or a
// component-wise prefix of it.
std::optional<std::vector<std::string>> partsBelow(std::string_view path, std::string_view root) {
  if (root.empty() || path.substr(0, root.size()) != root) return std::nullopt;
  // The character after the root must be a slash, so /d/A.ISO is no prefix of /d/A.ISO2. For that
  // root, /d/A.ISO//X/Y/ gives X and Y, and the image's own path gives an empty list.
  if (path.size() > root.size() && path[root.size()] != '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t i = root.size();
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

PathStatus statusOf(const ImageEntry& e) {
  PathStatus s;
  s.isDirectory = e.isDirectory;
  s.isRegular = !e.isDirectory;
  s.size = e.size;
  s.modified = e.modified;
  return s;
}

PathStatus statusOf(const struct stat& st) {
  PathStatus s;
  s.isDirectory = S_ISDIR(st.st_mode);
  s.isRegular = S_ISREG(st.st_mode);
  s.isDevice = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.modified = st.st_mtime;
  return s;
}

}  // namespace

int addDiscImage(const std::string& path, std::string* detail) {
  KnownImage known;
  known.path = path;
  char buffer[PATH_MAX];
  known.real = ::realpath(path.c_str(), buffer) ? buffer : path;
  int error = 0;
  std::unique_ptr<IsoImage> image = IsoImage::open(path, error, detail);
  if (image) {
    struct stat st;
    // The identity is taken from the descriptor the image reads through, not from the path, which
    // may name another file by now.
    if (::fstat(image->descriptor(), &st) == 0) {
      known.device = st.st_dev;
      known.inode = st.st_ino;
    }
    known.image = std::move(image);
  } else {
    known.error = error;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      known.device = st.st_dev;
      known.inode = st.st_ino;
    }
  }
  std::lock_guard<std::mutex> lock(imagesMutex());
  // Added after a failure too, so that names below the path give the image's error instead of
  // passing for ordinary paths.
  images().push_back(std::move(known));
  return error;
}

void clearDiscImages() {
  std::lock_guard<std::mutex> lock(imagesMutex());
  images().clear();
}

std::optional<ImageLocation> imageLocation(std::string_view hostPath) {
  std::lock_guard<std::mutex> lock(imagesMutex());
  for (const KnownImage& known : images()) {
    // A caller may hold either spelling, for getcwd and realpath give paths with links resolved.
    for (const std::string* root : {&known.path, &known.real}) {
      if (auto parts = partsBelow(hostPath, *root)) {
        for (const std::string& part : *parts)
          if (part == "." || part == "..") return ImageLocation{nullptr, EINVAL, {}};
        // The copied shared_ptr keeps the image alive for the caller even when clearDiscImages
        // empties the list meanwhile.
        return ImageLocation{known.image, known.error, std::move(*parts)};
      }
    }
  }
  return std::nullopt;
}

bool isDiscImageFile(const struct stat& st) {
  std::lock_guard<std::mutex> lock(imagesMutex());
  for (const KnownImage& known : images())
    if ((known.device != 0 || known.inode != 0) && known.device == st.st_dev &&
        known.inode == st.st_ino)
      return true;
  return false;
}

bool isInDiscImage(const std::string& hostPath) {
  if (imageLocation(hostPath)) return true;
  struct stat st;
  // stat follows links, so a symbolic link to an image file counts as well.
  return ::stat(hostPath.c_str(), &st) == 0 && isDiscImageFile(st);
}

int statPath(const std::string& path, PathStatus& status) {
  if (auto where = imageLocation(path)) {
    if (!where->image) return where->error;
    int error = 0;
    std::optional<ImageEntry> entry = where->image->find(where->parts, error);
    if (!entry) return error;
    status = statusOf(*entry);
    return 0;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  status = statusOf(st);
  return 0;
}

bool pathExists(const std::string& path) {
  if (auto where = imageLocation(path)) {
    if (!where->image) return true;
    int error = 0;
    // Only these two errors mean that nothing is there; any other is damage on the way to the
    // name.
    return where->image->find(where->parts, error) || (error != ENOENT && error != ENOTDIR);
  }
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

int listDirectory(const std::string& dir, std::vector<NamedStatus>& entries) {
  entries.clear();
  if (auto where = imageLocation(dir)) {
    if (!where->image) return where->error;
    int error = 0;
    const std::vector<ImageEntry>* listed = where->image->list(where->parts, error);
    if (!listed) return error;
    entries.reserve(listed->size());
    for (const ImageEntry& e : *listed) entries.push_back({e.name, statusOf(e), true});
    return 0;
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errno;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // The status is left open to spare a stat for each entry the caller may not want.
    entries.push_back({std::string(name), {}, false});
  }
  ::closedir(d);
  return 0;
}

int openInImage(const ImageLocation& where, bool writable, FileLayout& layout, int& error) {
  if (writable) {
    error = EROFS;
    return -1;
  }
  if (!where.image) {
    error = where.error;
    return -1;
  }
  std::optional<ImageEntry> entry = where.image->find(where.parts, error);
  if (!entry) return -1;
  if (entry->isDirectory) {
    error = EISDIR;
    return -1;
  }
  if (entry->damage != 0) {
    error = entry->damage;
    return -1;
  }
  // The caller can close this duplicate without closing the image's own descriptor. Both share one
  // file offset, so reads must give their position and not rely on seeking.
  int fd = ::fcntl(where.image->descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  layout.inImage = true;
  layout.extents = entry->extents;
  layout.size = entry->size;
  return fd;
}

std::size_t readLaidOut(int fd, const FileLayout& layout, std::uint64_t offset, void* buffer,
                        std::size_t count, int* error) {
  if (error) *error = 0;
  if (layout.inImage) {
    if (offset >= layout.size) return 0;
    // The check above keeps this subtraction from wrapping. With a size of 5000, an offset of 4096
    // and a count of 2048, 904 bytes are read.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, layout.size - offset));
    return readExtents(fd, layout.extents, offset, buffer, count, error);
  }
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  // pread may return less than was asked for, so the loop goes on until the count is met, the file
  // ends or a read fails. Bytes read before a failure still count in the result.
  while (done < count) {
    ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && error) *error = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// A descriptor that cannot be examined gives 0, the same as an empty file.
std::uint64_t sizeLaidOut(int fd, const FileLayout& layout) {
  if (layout.inImage) return layout.size;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace tobrix::host
