#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/disc_images.h"
#include "runtime/lang/value.h"

namespace tobrix::dos {

// The runtime's file services. Names are DOS or host names, resolved as the
// DOS file system resolves them.

// FILE(): whether a normal file of that name exists; a name with wildcards
// asks whether any does. Directories do not count.
bool fileExists(std::string_view name);

// The name a normal file found as FILE() finds it has in its folder, in its
// own spelling (MEMWATCH.ZIP when memwatch.ZIP was asked for); empty when
// there is no such file.
std::optional<std::string> ownFileName(std::string_view name);

// Deletes a file; a missing one is no error. Returns 0 or the system's error.
int deleteFile(std::string_view name);

// Removes, in the current directory, the temporaries that writers of the
// files `targets` names (DOS names: indexes, listings) left behind when the
// program writing them was killed: those no running program holds, and
// only those. Returns how many went.
int removeLeftTemporaries(std::span<const std::string_view> targets);

// Copies a file byte for byte in pieces of up to 8192 bytes; the target
// "PRN" sends the bytes to the printer. A file that cannot be opened gives
// the open error with its name and the system's error number, a printer
// that cannot take the job the printer error; both offer a retry. A full
// disc raises "disk full" and leaves no partial copy. Copying a file onto
// itself leaves it as it is.
void copyFile(std::string_view source, std::string_view target,
              std::source_location where = std::source_location::current());

// Prints a file: its bytes go to the print command as a copy to "PRN"
// sends them. A file that cannot be opened is the open error, with its
// retry; a print command that does not take the job is no error: what went
// wrong comes back, in lines for the user (empty when it was printed).
std::vector<std::string> printFile(std::string_view name,
                                   std::source_location where = std::source_location::current());

// FCREATE(name [, attribute]): creates or truncates a file; its handle, or
// -1 with the error kept for FERROR. Attribute 1 makes it read-only.
int createFile(std::string_view name, int attribute = 0);
// Creates `name` as a new, empty file that is certainly a file of its own:
// an entry of that name already there (a file, or a link, which is never
// followed) is removed first, and the create is exclusive, so it fails
// rather than open anything put in its place. A handle as FCREATE gives, or
// -1 with the error kept for FERROR.
int createFreshFile(std::string_view name);
// FERROR(): the system's error number of the last FCREATE or FCLOSE, 0 none.
int lastFileError();
// FCLOSE(handle): closes a handle FCREATE gave; false for any other.
bool closeFile(int handle);

// ADIR(pattern [, names [, sizes [, dates]]]): the count of normal files
// matching the pattern ("*.*", "C:\X\*.TXT"). Arrays given are filled from
// their first element for as many files as they hold: name (name.ext,
// no path), size in bytes, date of last change.
int adir(std::string_view pattern, Array* names = nullptr, Array* sizes = nullptr,
         Array* dates = nullptr);

// A file opened for reading only, read in blocks at positions its reader
// seeks to (the text viewer's way). Owns its handle.
class ReadOnlyFile {
 public:
  enum class Origin { Start, Current, End };

  ReadOnlyFile() = default;
  ~ReadOnlyFile() { close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens an ordinary file by DOS or host name; false when there is none or
  // it cannot be read. A directory is not a file.
  bool open(std::string_view name);
  // Opens the ordinary file `name` directly in the open directory `dir`, by
  // that very name: no DOS name resolution, no device, no link followed.
  bool openAt(int dir, std::string_view name);
  bool isOpen() const { return fd_ >= 0; }
  // The new position, or -1 (the position unchanged) when the seek fails.
  std::int64_t seek(std::int64_t offset, Origin origin);
  // Reads up to `size` bytes at the current position: the count read, 0 at
  // the end of the file or when the read fails.
  std::size_t read(char* into, std::size_t size);
  void close();

 private:
  int fd_ = -1;
  host::FileLayout layout_;          // where its bytes are: a disc image's extents, or all of fd_
  std::int64_t position_ = 0;  // where the next read starts
};

// The same, as expressions call them. FILE() is registered under its own
// name; in C++ that name belongs to the C library's stream type.
Value FILEFN(std::span<const Value> args);
Value FCREATE(std::span<const Value> args);
Value FERROR(std::span<const Value> args);
Value FCLOSE(std::span<const Value> args);
Value ADIR(std::span<const Value> args);
void registerFileFunctions();

}  // namespace tobrix::dos
