#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/iso_image.h"

namespace tobrix::host {

// The disc images the drive table makes drives of. A file inside an image
// has a host path of its own: the image's path, then the names below its
// root ("/discs/SHARE.ISO/ARCHIVES/GAME.ZIP"), so that every name the DOS
// file system resolves is still one host path. The functions here take such
// paths as well as ordinary ones; nothing is ever written into an image
// (its file is open read-only, and every write below it is refused EROFS).

// Makes the image at the absolute host path `path` known. 0, or why it is
// not a readable image (an errno value, `detail` in a few words): the path
// is known all the same, and every name below it then gives that error.
int addDiscImage(const std::string& path, std::string* detail = nullptr);
// Forgets every image (the drive table is read again).
void clearDiscImages();

// Where a host path lies in an image: the image and the names below its root.
struct ImageLocation {
  std::shared_ptr<const IsoImage> image;  // null when the image could not be read
  int error = 0;                          // why it could not
  std::vector<std::string> parts;
};
// The image a host path is, or lies below; empty for an ordinary path.
std::optional<ImageLocation> imageLocation(std::string_view hostPath);
// Whether the file `st` describes is a known image's file, under any name.
bool isDiscImageFile(const struct stat& st);
// Whether a host path is or lies in an image, or is an image's file under
// another name: no write may go there.
bool isInDiscImage(const std::string& hostPath);

// What stat(2) tells of a path, for ordinary paths and paths in images
// alike (links followed). A path in an image whose way there is damaged
// reports that damage (EIO, ELOOP) rather than ENOENT.
struct PathStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool isDevice = false;  // a character or block device
  std::uint64_t size = 0;
  std::time_t modified = 0;
};
int statPath(const std::string& path, PathStatus& status);
// Whether anything is at the path (links not followed for ordinary paths);
// a damaged name in an image counts, so that opening it names the damage.
bool pathExists(const std::string& path);

// The entries of a directory, ordinary or in an image, without "." and "..".
struct NamedStatus {
  std::string name;
  PathStatus status;
  bool statusKnown = false;  // false: stat the joined path when it matters
};
int listDirectory(const std::string& dir, std::vector<NamedStatus>& entries);

// Where the bytes of a file opened for reading are: the whole descriptor
// for an ordinary file; for a file in an image, the image's descriptor and
// the extents that hold the file.
struct FileLayout {
  bool inImage = false;
  std::vector<ImageExtent> extents;
  std::uint64_t size = 0;  // for a file in an image
};
// Opens a file in an image for reading: a descriptor of the image's own
// (close it when done) and the file's layout; -1 with `error` (ENOENT,
// EISDIR, EIO for an extent past the end, EROFS for a write) else.
int openInImage(const ImageLocation& where, bool writable, FileLayout& layout, int& error);
// Reads up to `count` bytes at `offset` of a file open as `fd` with
// `layout`: how many were read (less only at the end or on a failed read,
// whose reason goes to `error` when given; 0 else).
std::size_t readLaidOut(int fd, const FileLayout& layout, std::uint64_t offset, void* buffer,
                        std::size_t count, int* error = nullptr);
// The size of a file open as `fd` with `layout`.
std::uint64_t sizeLaidOut(int fd, const FileLayout& layout);

}  // namespace tobrix::host
