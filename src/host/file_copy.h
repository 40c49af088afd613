#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tobrix::host {

// Copies are made in pieces of this size.
inline constexpr std::size_t kCopyPiece = 8192;

// Copies the bytes of one regular host file to another. The target gets the
// source's modification time, as a DOS copy keeps the date. A new or
// replaced target is written whole under a temporary name beside it and
// renamed into place (ReplacingFile), so a link in its place is replaced, not
// written through. With `append` the bytes go on the end of the target.
//
// Returns 0 or an errno value, and leaves no partial target behind:
//   ENOSPC  the disc is full;
//   EINVAL  the target is the source itself (nothing is written);
//   ENXIO   the source is not a regular file, or the target is neither a
//           regular file nor a new name (a FIFO, socket, terminal): refused
//           at once, nothing is opened or waited on;
//   EBUSY   the target is a file this program holds open (the catalogue,
//           its memo file, an index), by device and inode.
// A character device that is not a terminal (a printer, /dev/null) is
// written to directly.
int copyHostFile(const std::string& source, const std::string& target, bool append = false);

// Reads a host file in pieces and hands each to `sink`, which returns 0 or an
// errno value that stops the copy.
int readInPieces(const std::string& source, const std::function<int(std::string_view)>& sink);

// Writes all of `data` to a descriptor. Returns 0 or an errno value.
int writeAll(int fd, std::string_view data);

// A read-write file with no name that goes away when closed; -1 on failure.
int anonymousTempFile();

// Whether two host paths name the same file.
bool sameFile(const std::string& a, const std::string& b);
// Whether an open descriptor is the file a host path names.
bool sameFile(int fd, const std::string& path);

}  // namespace tobrix::host
