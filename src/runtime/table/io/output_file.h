#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "host/replacing_file.h"
#include "runtime/lang/error.h"

namespace tobrix::table {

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
  // Takes the room for `size` bytes now (see host::ReplacingFile::reserve);
  // false, and nothing raised, when it cannot be had.
  bool reserve(std::uint64_t size) { return !direct() && file_.reserve(size) == 0; }
  // What commit() does first, on the disk, without putting it in place.
  void sync();
  void abandon() { file_.abandon(); }

 private:
  [[noreturn]] void failed(int error);

  host::ReplacingFile file_;
  std::string name_;  // the DOS name, for messages
};

}  // namespace tobrix::table
