#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/table/io/file.h"
#include "runtime/table/io/read_buffer.h"

namespace tobrix::table {

// The next piece of a file read on a helper thread while the reader works
// through the piece it has: a scan in file order then waits for the
// system's copying only when it outruns it. One piece in flight at a time;
// the thread starts with the first piece asked for and ends with this.
class ReadAhead {
 public:
  explicit ReadAhead(const File& file) : file_(file) {}
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading `count` bytes at `offset`, of which the first `needed`
  // must be there (File::readAt), after any piece still in flight, which is
  // dropped.
  void start(std::uint64_t offset, std::size_t count, std::size_t needed = 0);
  // When the piece started last is `count` bytes at `offset`: waits for it
  // and swaps it into `buffer` as File::readInto would leave it (the bytes
  // read, fewer at the end of the file, after leadOf(offset) others); true.
  // False, and `buffer` as it was, for any other piece. A read error the
  // thread met is met here, as the same read here would meet it.
  bool take(std::uint64_t offset, std::size_t count, ReadBuffer& buffer);
  // Drops the piece in flight (the file was written meanwhile).
  void drop();

 private:
  void run();

  const File& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  ReadBuffer piece_;
  std::uint64_t offset_ = 0;
  std::size_t count_ = 0;
  std::size_t needed_ = 0;
  std::exception_ptr failure_;  // the read error the thread met on piece_
  bool wanted_ = false;         // the piece offset_, count_ is started and not yet taken
  bool asked_ = false;          // for the thread: read it
  bool busy_ = false;           // the thread is reading
  bool ready_ = false;          // piece_ holds it
  bool stop_ = false;
};

}  // namespace tobrix::table
