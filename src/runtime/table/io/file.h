#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/data_file.h"
#include "runtime/lang/error.h"
#include "runtime/table/io/read_buffer.h"

namespace tobrix::table {

// The error a failed write of `name` raises: "disk full" when there was no
// room, a write error naming the system's reason else.
RuntimeError writeFailure(const std::string& name, int error,
                          std::source_location where = std::source_location::current());

// One open file descriptor, or a file read in place in a disc image (the
// image's descriptor and the file's extents in it). Reads are positioned and checked; a write that
// does not complete raises "disk full" when there was no room, a write error
// else. Copying is deleted since it owns the descriptor. An open File is
// known to OutputFile as a file no output may be written over.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens the file that the DOS name `name` resolves to. A failure is an open
  // error offered for retry; `name` is what the message shows. With a
  // `sharing`, the file is also held against other programs for as long as
  // it is open here (host::FileHold); one they hold in a conflicting way is
  // the open error with the sharing violation's number.
  static File openExisting(std::string_view name, bool writable,
                           std::optional<host::Sharing> sharing = std::nullopt);
  // Creates (or empties) the file `name`, replacing one whose name differs
  // only in case. Like openExisting, it takes regular files only: a FIFO or
  // device of that name is an open error, not a place to write a table into.
  static File create(std::string_view name);
  // Opens a host path as it is, without the retry prompt; false on failure.
  bool openHost(const std::string& path, bool writable, int* osError = nullptr,
                std::optional<host::Sharing> sharing = std::nullopt);

  // A second descriptor of the same open file, for a reader on a thread of
  // its own; not open when none can be had. It holds nothing against
  // other programs: this one does.
  File duplicate() const;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  const std::string& hostPath() const { return hostPath_; }
  // Whether this open holds the file exclusively against other programs.
  // A file in a disc image asked for exclusively counts as held so: no
  // program can change it.
  bool heldExclusively() const { return hold_.exclusive() || unchangeable_; }
  std::uint64_t size() const;

  // Reads up to `count` bytes at `offset`; returns how many were read (less
  // only at the end of the file). The first `needed` of them are bytes the
  // caller knows the file to hold (its header says so): a file that ends
  // before them has become shorter. That, and a read the system fails, is
  // the read error naming the file and the cause (readFailure); on the
  // program's thread it offers Retry as an open error does, elsewhere it
  // is raised for the program's thread to meet.
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count,
                     std::size_t needed = 0) const;
  // The same into `buffer`, which then holds leadOf(offset) bytes of no
  // account and the bytes read after them.
  std::size_t readInto(std::uint64_t offset, std::size_t count, ReadBuffer& buffer,
                       std::size_t needed = 0) const;
  // Writes all `count` bytes at `offset` or raises "disk full" (or a write
  // error).
  void writeAt(std::uint64_t offset, const void* data, std::size_t count);
  void truncate(std::uint64_t size);
  // Puts written data on the disk; raises "disk full" when that fails.
  void sync();
  void close();

 private:
  int fd_ = -1;
  host::FileLayout layout_;  // where the bytes are in fd_: a disc image's extents, or all of it
  std::string name_;         // the name as the program gave it, for messages
  std::string hostPath_;     // where it is on the host
  host::FileHold hold_;
  bool unchangeable_ = false;  // in a disc image, opened for an exclusive hold
};

// For tests: called before each read the system is asked for, with the
// file's name (as File::name gives it) and the offset; an error number it
// returns is that read's failure. It may change the file as another
// program would (cut it short). Set it while no read is in progress.
using ReadFault = std::function<int(const std::string& name, std::uint64_t offset)>;
void setReadFault(ReadFault fault);

// The cause a read error gives for a file that ends before the bytes it
// was known to hold: it has become shorter since it was opened.
inline constexpr int kFileCutShort = ENODATA;
// The error a failed read of `name` raises: `error` is the system's reason,
// or kFileCutShort.
RuntimeError readFailure(const std::string& name, int error,
                         std::source_location where = std::source_location::current());
// Meets, on the program's thread, the read error `failure` that a helper
// thread met: offered for retry as a read here is, and Y runs `readHere`,
// the same read done here.
void meetReadFailure(const std::exception_ptr& failure, const std::function<void()>& readHere);

}  // namespace tobrix::table
