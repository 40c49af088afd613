#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/table/io/output_file.h"

namespace tobrix::table {

// A text file the program writes whole, a listing or an export: buffered,
// on an OutputFile, so the old file stays until the new one is complete.
// A write that finds no room asks whether to go on: Y writes it again, for
// the user may have made room meanwhile, and the file goes on; a disk still
// full then, or any other answer, gives the file up, as does a write that
// fails for another reason. A given-up file leaves the old one (or none),
// and saying so is OutputIncomplete, raised by write() or finish().
//
// A large file's buffers are written on a thread of its own while the next
// ones fill, where the machine has a processor to spare: a failure is then
// met at the next buffer handed over (or at finish), and the buffers from
// the one that failed are written here if the user goes on.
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
  // Writes on this thread, asking about a full disk: `met` is the failure
  // a write of the same bytes met already.
  void writeHere(std::string_view bytes, const RuntimeError* met = nullptr);
  // Returns when the error is a full disk and the user goes on.
  void askAboutRoom(const RuntimeError& error);
  [[noreturn]] void giveUp(const RuntimeError& error);

  std::string name_;
  OutputFile file_;
  std::string buffer_;
  std::unique_ptr<Writer> writer_;  // once a large file has one; ends before the file
};

}  // namespace tobrix::table
