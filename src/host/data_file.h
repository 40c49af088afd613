#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "host/disc_images.h"

namespace tobrix::host {

// Opens a host file that the program reads or writes as data: a table, memo,
// index or memory file. Only a regular file is taken; a FIFO, device, socket
// or directory in its place is refused at once instead of being waited on or
// written into. `flags` are open(2) flags (O_RDONLY, O_RDWR | O_CREAT |
// O_TRUNC, ...). Returns the descriptor, or -1 with the reason in `error`:
// the system's, EISDIR for a directory, EINVAL for any other kind of file.
// A file in a disc image is refused here (EROFS for a write, EINVAL for a
// read: it has no descriptor of its own), as is a write into an image's
// file under any name.
int openDataFile(const std::string& path, int flags, int& error, mode_t mode = 0644);
// The same for an existing file that may lie in a disc image: `layout` says
// where its bytes are in the descriptor (readLaidOut reads them).
int openDataFile(const std::string& path, int flags, int& error, FileLayout& layout);

// Opens a file the program writes text into: a listing, an export. A regular
// file or a character device (a printer, /dev/null) is taken; a FIFO, socket
// or directory is refused at once, as above, so no output waits for a reader.
int openOutputFile(const std::string& path, int flags, int& error, mode_t mode = 0644);

// How a data file is shared with other programs while this one holds it.
enum class Sharing {
  Exclusive,  // no other program may hold it (the tables, as the DOS runtime opened them)
  Shared,     // others may hold it shared too, none exclusively (a reader)
};

// The DOS error number of an open that meets a file held by another program
// (a sharing violation); it is what the open error shows.
inline constexpr int kSharingViolation = 32;

// A program's hold on one file, against other programs: an advisory lock on
// an open file description of its own (fcntl F_OFD_SETLK over the whole
// file), so it works between processes and on network file systems, and is
// let go when the hold ends or the program does. An exclusive hold is a write
// lock, or a read lock when the file cannot be opened for writing (a
// read-only disc, no write permission; no write permission bit at all, for
// root too): nobody can change it then anyway.
// A shared hold is a read lock.
//
// Holds are counted per file within the program: a second hold on a file the
// program already holds (another open of the same table, under any name)
// shares the first one's lock instead of meeting it.
//
// A file system that cannot lock at all (ENOLCK, as some network shares)
// gets a lock file instead: beside the file, its name with ".LCK" added,
// made with O_EXCL by an exclusive hold and removed when the hold ends. It
// names its owner (host, process and the process's start time), so that
// one left by a program that is gone is cleared, and a shared hold meets
// the exclusive one it names. A file this program cannot write (a
// read-only disc) is held without one: nobody can change it through this
// program then.
class FileHold {
 public:
  FileHold() = default;
  ~FileHold() { release(); }
  FileHold(FileHold&& other) noexcept;
  FileHold& operator=(FileHold&& other) noexcept;
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // Takes a hold on the file open as `fd`, which is at `path`. False, with
  // `error` kSharingViolation, when another program holds it in a way that
  // conflicts; another errno when the lock could not be set up.
  // A lock file that cannot be made for another reason than one in place
  // is that reason.
  bool take(int fd, const std::string& path, Sharing sharing, int& error);
  void release();
  bool held() const { return held_; }
  // Held, and asked for as exclusive.
  bool exclusive() const;

 private:
  bool held_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// For tests: while set, locks are refused as by a file system without a
// lock service (ENOLCK).
void setLockServiceMissing(bool missing);

// The lock file an exclusive hold makes for `path` where locks cannot be had.
std::string lockFileName(const std::string& path);

}  // namespace tobrix::host
