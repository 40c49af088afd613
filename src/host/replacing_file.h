#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tobrix::host {

// The files the program holds open as its data (tables, memos, indexes),
// known by device and inode from the moment they are opened, so that no
// output, whatever name, case or link leads to it, is written over one.
void noteOpenDataFile(int fd);
void forgetOpenDataFile(int fd);
// Whether the host path (links followed) is one of the files noted.
bool isOpenDataFile(const std::string& path);

// No room for the data: a full disk, a quota, or a file size limit.
bool isNoRoom(int error);

// Flushes the directory entry of the host path `path` so a create, rename
// or delete survives a crash; failures are ignored (some file systems do
// not support it).
void syncDirectoryOf(const std::string& path);

// Removes the temporaries of the files being written whole right now (see
// ReplacingFile), for a signal that ends the program. Safe in a signal
// handler.
void removeOwnTemporaries() noexcept;

// Removes, in the directory `dir`, the temporaries that writers of files
// written whole left behind: files named as ReplacingFile names them (the
// target's name, a dot and six letters or digits) whose target name `ours`
// accepts, and that no running program holds. A writer holds a lock on its
// temporary until it is in place or given up, and a program that ends, by
// a kill too, lets go of it. A temporary whose holder cannot be told (a
// file system without locks) is left. Returns how many were removed.
int removeAbandonedTemporaries(const std::string& dir,
                               const std::function<bool(std::string_view target)>& ours);

// A file written whole: under a temporary name in the target's directory,
// then renamed over the target. A reader never meets half a file, a failed
// write leaves the old file as it was, and a link in the target's place is
// replaced, never written through. A character device (a printer, /dev/null)
// is written straight instead when `devices` allows it. Errors are errno
// values; the temporary never outlives a failure or the object.
//
// A file is put on the disk before it takes the target's place, unless it
// is opened `Cached`: for a report made again from the catalogue at any
// time, the rename alone keeps it whole for every reader, and the disk
// writes it when the system would (a crash may lose the new file, never
// what the program reads).
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  enum class Durability { Synced, Cached };

  // Starts the file for the host path `target`. EBUSY when the target is
  // one of the open data files; EISDIR or EINVAL when it is a directory or
  // another kind of file than a regular one (or, with `devices`, a
  // character device). A new file gets the mode of the one it replaces, or
  // the one a plain create would give.
  int open(const std::string& target, bool devices, Durability durability = Durability::Synced);
  bool isOpen() const { return fd_ >= 0; }
  // True when the target is a device written straight.
  bool direct() const { return direct_; }
  const std::string& target() const { return target_; }
  // Where the file is until commit(): for a library that writes a file by
  // its name (SQLite). Empty for a device.
  const std::string& temporary() const { return temp_; }

  // Appends all of `data`. A write that fails leaves the file as it was
  // before it, so that it can be made again.
  int write(std::string_view data);
  // Writes all of `data` at `offset`. REQUIRES: !direct().
  int writeAt(std::uint64_t offset, std::string_view data);
  // Takes the room for a file of `size` bytes now, so that writing it
  // later cannot run out; its bytes read as zero until written. 0, or the
  // errno (EOPNOTSUPP where the file system cannot). REQUIRES: !direct().
  int reserve(std::uint64_t size);
  // Puts what was written so far on the disk, as commit() does first: a
  // writer on a thread of its own need not wait for the others' commits.
  int sync();
  // Puts the file on the disk and in place of the target. On failure the
  // temporary is gone and the target is as it was.
  int commit();
  // Gives the file up: the temporary goes, the target stays as it was.
  void abandon();

 private:
  int fd_ = -1;
  bool direct_ = false;
  bool synced_ = true;  // put on the disk before the rename
  std::string target_;
  std::string temp_;  // the temporary's host path; empty for a device
  int lockFd_ = -1;   // holds the temporary's lock until it is in place or gone
  int slot_ = -1;     // its place among the temporaries the ending signals remove
  void wrote(std::uint64_t end);
  void letGoOfTemporary();

  // The end of what was written, and how far the disk was asked to write
  // it ahead of the commit.
  static constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;
  std::uint64_t written_ = 0;
  std::uint64_t startedTo_ = 0;
};

}  // namespace tobrix::host
