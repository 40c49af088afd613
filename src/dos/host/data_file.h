#pragma once

#include <sys/types.h>

#include <string>

namespace tobrix::dos {

// Opens a host file that the program reads or writes as data: a table, memo,
// index or memory file. Only a regular file is taken; a FIFO, device, socket
// or directory in its place is refused at once instead of being waited on or
// written into. `flags` are open(2) flags (O_RDONLY, O_RDWR | O_CREAT |
// O_TRUNC, ...). Returns the descriptor, or -1 with the reason in `error`:
// the system's, EISDIR for a directory, EINVAL for any other kind of file.
int openDataFile(const std::string& path, int flags, int& error, mode_t mode = 0644);

// Opens a file the program writes text into: a listing, an export. A regular
// file or a character device (a printer, /dev/null) is taken; a FIFO, socket
// or directory is refused at once, as above, so no output waits for a reader.
int openOutputFile(const std::string& path, int flags, int& error, mode_t mode = 0644);

}  // namespace tobrix::dos
