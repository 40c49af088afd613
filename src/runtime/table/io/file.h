#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/data_file.h"
#include "host/replacing_file.h"
#include "runtime/lang/error.h"

namespace tobrix::table {

// Raised for a table, memo or index file whose contents do not hold
// together. It is an open error naming the file (so the user sees which one),
// and `detail()` says what is wrong for tools that print more.
class FileDamaged : public RuntimeError {
 public:
  FileDamaged(ErrorKind kind, std::string fileName, std::string detail,
              std::source_location where = std::source_location::current())
      : RuntimeError(kind, fileName, 0, where), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// Bytes read from a file in bulk. The system copies a read far faster when
// its destination sits at the same place in a 64-byte line as the file
// offset it comes from: such buffers start on a line, and the bytes read
// at `offset` go leadOf(offset) bytes into them (see File::readInto).
// Room made for a read is not cleared first: the read fills it.
inline constexpr std::size_t kReadLine = 64;
inline std::size_t leadOf(std::uint64_t offset) {
  return static_cast<std::size_t>(offset % kReadLine);
}
template <typename T>
struct LineAligned {
  using value_type = T;
  LineAligned() = default;
  template <typename U>
  LineAligned(const LineAligned<U>&) noexcept {}  // NOLINT: rebinding keeps the alignment
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{kReadLine}));
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{kReadLine}); }
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const LineAligned<U>&) const noexcept {
    return true;
  }
};
using ReadBuffer = std::vector<char, LineAligned<char>>;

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
  // it is open here (dos::FileHold); one they hold in a conflicting way is
  // the open error with the sharing violation's number.
  static File openExisting(std::string_view name, bool writable,
                           std::optional<dos::Sharing> sharing = std::nullopt);
  // Creates (or empties) the file `name`, replacing one whose name differs
  // only in case. Like openExisting, it takes regular files only: a FIFO or
  // device of that name is an open error, not a place to write a table into.
  static File create(std::string_view name);
  // Opens a host path as it is, without the retry prompt; false on failure.
  bool openHost(const std::string& path, bool writable, int* osError = nullptr,
                std::optional<dos::Sharing> sharing = std::nullopt);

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
  // only at the end of the file).
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  // The same into `buffer`, which then holds leadOf(offset) bytes of no
  // account and the bytes read after them.
  std::size_t readInto(std::uint64_t offset, std::size_t count, ReadBuffer& buffer) const;
  // Writes all `count` bytes at `offset` or raises "disk full" (or a write
  // error).
  void writeAt(std::uint64_t offset, const void* data, std::size_t count);
  void truncate(std::uint64_t size);
  // Puts written data on the disk; raises "disk full" when that fails.
  void sync();
  void close();

 private:

  int fd_ = -1;
  dos::FileLayout layout_;  // where the bytes are in fd_: a disc image's extents, or all of it
  std::string name_;      // the name as the program gave it, for messages
  std::string hostPath_;  // where it is on the host
  dos::FileHold hold_;
  bool unchangeable_ = false;  // in a disc image, opened for an exclusive hold
};

// A file the program writes whole, an index or a text output: written under
// a temporary name beside it and renamed into place by commit(), so a
// reader never meets half a file, a failure leaves the old one, and a link
// in its place is replaced rather than written through. The open tables,
// memos and indexes are refused as targets (an open error), whatever name
// or link leads to them. Dropping it uncommitted abandons it.
class OutputFile {
 public:
  // Data: regular files only, as File::create, put on the disk before
  // they take their place. Scratch: the same, for an index a report builds
  // for itself every time, which takes its place without waiting for the
  // disk. Text, a listing or an export: a character device (a printer,
  // NUL) is a sound target too, written straight; a file takes its place
  // without waiting for the disk, as the report can be made again at any
  // time.
  enum class Kind { Data, Scratch, Text };

  // An open error, offered for retry, when it cannot be started.
  static OutputFile create(std::string_view name, Kind kind);

  const std::string& name() const { return name_; }
  bool isOpen() const { return file_.isOpen(); }
  // A device written straight.
  bool direct() const { return file_.direct(); }
  // The host path of the file being written, until commit(): for a library
  // that writes a file by its name (SQLite) in the room made here.
  const std::string& temporaryPath() const { return file_.temporary(); }
  // These raise "disk full" when there is no room, a write error else; a
  // failed commit leaves the old file.
  void write(std::string_view bytes);
  void writeAt(std::uint64_t offset, const void* data, std::size_t count);
  void commit();
  // Takes the room for `size` bytes now (see dos::ReplacingFile::reserve);
  // false, and nothing raised, when it cannot be had.
  bool reserve(std::uint64_t size) { return !direct() && file_.reserve(size) == 0; }
  // What commit() does first, on the disk, without putting it in place.
  void sync();
  void abandon() { file_.abandon(); }

 private:
  [[noreturn]] void failed(int error);

  dos::ReplacingFile file_;
  std::string name_;  // the DOS name, for messages
};

// The error a failed write of `name` raises: "disk full" when there was no
// room, a write error naming the system's reason else.
RuntimeError writeFailure(const std::string& name, int error,
                          std::source_location where = std::source_location::current());

// Removes a file named by a DOS name; a missing file is no error.
void removeFile(std::string_view name);
// True when a file of that DOS name exists.
bool fileExists(std::string_view name);
// Flushes the directory entry of a host path (see the host layer).
using dos::syncDirectoryOf;

// The name with `extension` (".DBF") added when its last component has none.
std::string withDefaultExtension(std::string_view name, std::string_view extension);
// The name with its extension replaced by `extension`.
std::string withExtension(std::string_view name, std::string_view extension);
// The last component without directory and extension, upper case: the
// default alias of a table.
std::string baseNameUpper(std::string_view name);

std::uint16_t readLe16(const unsigned char* p);
std::uint32_t readLe32(const unsigned char* p);
void writeLe16(unsigned char* p, std::uint16_t v);
void writeLe32(unsigned char* p, std::uint32_t v);
// The same over the bytes of a string or buffer.
inline std::uint32_t readLe32(const char* p) {
  return readLe32(reinterpret_cast<const unsigned char*>(p));
}
inline void writeLe32(char* p, std::uint32_t v) { writeLe32(reinterpret_cast<unsigned char*>(p), v); }

}  // namespace tobrix::table
