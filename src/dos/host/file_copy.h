#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tobrix::dos {

// Copies are made in pieces of this size.
inline constexpr std::size_t kCopyPiece = 8192;

// Copies the bytes of one host file to another, created or truncated. The
// target gets the source's modification time, as a DOS copy keeps the date.
// Returns 0 or an errno value (ENOSPC for a full disc); a failed copy leaves
// no partial target behind. Refuses (EINVAL) to copy a file onto itself.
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

}  // namespace tobrix::dos
