/*
 * Reads one piece of a file ahead on a helper thread and hands it over by swapping buffers.
 * start() posts a request, run() fills piece_ with the lock released, and take() or drop() ends
 * the request. The flags are guarded by mutex_, and busy_ marks the time when piece_ belongs to
 * the thread, so others wait for it to clear before touching the buffer.
 */
#include "runtime/table/io/read_ahead.h"

#include <system_error>
#include <utility>

#include "runtime/table/io/read_buffer.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Waits out a read in progress, which still uses piece_ and file_.
  thread_.join();
}

void ReadAhead::start(std::uint64_t offset, std::size_t count, std::size_t needed) {
  {
    std::unique_lock lock(mutex_);
    // The buffer is the thread's while it reads.
    changed_.wait(lock, [&] { return !busy_; });
    // A request the thread has not picked up yet is simply overwritten.
    offset_ = offset;
    count_ = count;
    needed_ = needed;
    failure_ = nullptr;
    // Made room for here: the thread only reads, and allocates nothing.
    piece_.resize(leadOf(offset) + count);
    wanted_ = asked_ = true;
    ready_ = false;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = startHelperThread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the reader reads every window itself.
      std::lock_guard lock(mutex_);
      // With wanted_ cleared, take() returns false at once instead of waiting for a piece that
      // nobody reads.
      wanted_ = asked_ = false;
    }
  }
  changed_.notify_all();
}

bool ReadAhead::take(std::uint64_t offset, std::size_t count, ReadBuffer& buffer) {
  std::unique_lock lock(mutex_);
  if (!wanted_ || offset != offset_ || count != count_) return false;
  changed_.wait(lock, [&] { return ready_; });
  wanted_ = ready_ = false;
  if (std::exception_ptr failure = std::exchange(failure_, nullptr)) {
    // Released first, since the retry may take long and reads into the caller's buffer, not
    // piece_.
    lock.unlock();
    meetReadFailure(failure, [&] { file_.readInto(offset, count, buffer, needed_); });
    return true;
  }
  // The caller's old buffer becomes piece_, so its room is used again for the next piece.
  buffer.swap(piece_);
  return true;
}

void ReadAhead::drop() {
  std::unique_lock lock(mutex_);
  // Clearing asked_ cancels a read not yet begun; clearing wanted_ makes one in progress finish
  // without becoming ready.
  wanted_ = asked_ = false;
  changed_.wait(lock, [&] { return !busy_; });
  ready_ = false;
}

void ReadAhead::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || asked_; });
    if (stop_) return;
    asked_ = false;
    busy_ = true;
    const std::uint64_t offset = offset_;
    const std::size_t count = count_;
    const std::size_t needed = needed_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      file_.readInto(offset, count, piece_, needed);
    } catch (...) {
      // An exception leaving the thread would end the program, so it is kept for take() to meet.
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    busy_ = false;
    ready_ = wanted_;  // not when dropped meanwhile
    changed_.notify_all();
  }
}

}  // namespace tobrix::table
