#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/table/file_io.h"

namespace tobrix::table {

// A text file the program writes whole, a listing or an export: buffered,
// on an OutputFile, so the old file stays until the new one is complete.
// The first write that finds no room asks once whether to go on: Y keeps
// what fit and writes nothing more, any other answer gives the file up. A
// write that fails for another reason gives it up at once. Either way the
// file is not whole, and saying so is OutputIncomplete, raised by write()
// when the file is given up and by finish() when what fit was kept.
//
// A large file's buffers are written on a thread of its own while the next
// ones fill, where the machine has a processor to spare: a failure is then
// met at the next buffer handed over (or at finish), with the bytes before
// it in the file as when written here, and nothing after it.
class TextOutput {
 public:
  // An open error, offered for retry, when the file cannot be started.
  explicit TextOutput(std::string_view name);
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  const std::string& name() const { return name_; }
  void write(std::string_view bytes);
  // Writes what is buffered and puts the file in place.
  void finish();
  // Gives the file up; the old one stays.
  void abandon();

 private:
  class Writer;

  void flush();
  // Waits for the buffers handed over; a failure among them is met here.
  void drain();
  // Asks about a full disk once; returns when the user goes on.
  void failed(const RuntimeError& error);

  std::string name_;
  OutputFile file_;
  std::string buffer_;
  int cutBy_ = 0;  // the error after which the user chose to go on
  std::unique_ptr<Writer> writer_;  // once a large file has one; ends before the file
};

}  // namespace tobrix::table
