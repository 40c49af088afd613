#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tobrix::table {

// Hands pieces of work (buffers, batches, runs) from the thread that makes
// them to the one that takes them, in order, at most `capacity` waiting.
// Either side may stop it: a stopped queue takes nothing more, and wakes
// every thread waiting on it. The maker may instead finish it (no more
// pieces: the taker gets what is left, then nothing) or fail it, handing
// over what it raised: the taker gets the pieces made before, then that
// failure, raised where the next piece would have come.
template <typename Piece>
class HandOverQueue {
 public:
  explicit HandOverQueue(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}
  HandOverQueue(const HandOverQueue&) = delete;
  HandOverQueue& operator=(const HandOverQueue&) = delete;

  // Waits for room, then queues `piece`. False when the queue was stopped,
  // finished or failed first: the piece is then dropped.
  bool put(Piece piece) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return closed() || pieces_.size() < capacity_; });
    if (closed()) return false;
    pieces_.push_back(std::move(piece));
    ready_.notify_one();
    return true;
  }

  // Waits for the next piece. Nothing when the queue is stopped, or
  // finished and empty; raises the maker's failure once the pieces made
  // before it are taken.
  std::optional<Piece> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return stopped_ || !pieces_.empty() || finished_ || failure_; });
    if (stopped_) return std::nullopt;
    if (!pieces_.empty()) {
      Piece piece = std::move(pieces_.front());
      pieces_.pop_front();
      room_.notify_one();
      return piece;
    }
    if (failure_) std::rethrow_exception(failure_);
    return std::nullopt;
  }

  // The maker is done: the taker gets what is queued, then nothing.
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    wakeAll();
  }

  // The maker failed: the taker gets what is queued, then `failure`.
  void fail(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
    wakeAll();
  }

  // Either side gives up: what is queued is dropped, nobody waits any more.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pieces_.clear();
    wakeAll();
  }

  bool stopRequested() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  bool closed() const { return stopped_ || finished_ || failure_ != nullptr; }
  void wakeAll() {
    ready_.notify_all();
    room_.notify_all();
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;  // a piece, or the end, for the taker
  std::condition_variable room_;   // room, or the end, for the maker
  std::deque<Piece> pieces_;
  bool stopped_ = false;
  bool finished_ = false;
  std::exception_ptr failure_;
};

}  // namespace tobrix::table
