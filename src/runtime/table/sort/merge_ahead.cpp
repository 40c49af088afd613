/*
 * Feeds a sorter's entries to one caller, either straight from the reader or packed into a ring of
 * batches by a helper thread. An empty batches_ marks the direct way. With the thread, only fill()
 * touches reader_; the caller copies nothing, its views pointing into the current batch. The
 * counts filled_ and taken_, guarded by the mutex, say whose turn each slot is.
 */
#include "runtime/table/sort/merge_ahead.h"

#include <cstring>
#include <system_error>

#include "runtime/lang/error.h"
#include "runtime/table/io/little_endian.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {

MergeAhead::MergeAhead(const ExternalSort& sort, bool once)
    : reader_(sort, ExternalSort::Reader::Whole, once), keySize_(sort.keySize()) {
  if (!sort.merges() || processorsAvailable() < 2) return;
  // Sized before the thread starts and left alone while it runs, since both sides keep pointers
  // into it.
  batches_.resize(kBatches);
  try {
    thread_ = startHelperThread([this] { fill(); });
  } catch (const std::system_error&) {
    batches_.clear();  // no thread to be had: the entries are read here
  }
}

MergeAhead::~MergeAhead() {
  if (!thread_.joinable()) return;
  {
    // The flag is set under the lock so that the thread cannot miss it between its test and its
    // wait; it is seen only between batches.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// The thread: batch after batch, each once the caller has left it.
void MergeAhead::fill() {
  for (;;) {
    Batch* batch;
    {
      std::unique_lock lock(mutex_);
      // The batch being read still counts as untaken: with filled_ 4 and taken_ 0 the thread
      // waits, and slot 4 % 4 = 0 is refilled only once taken_ is 1.
      changed_.wait(lock, [&] { return stop_ || filled_ - taken_ < kBatches; });
      if (stop_) return;
      batch = &batches_[filled_ % kBatches];
    }
    batch->bytes.clear();
    batch->error = nullptr;
    batch->last = false;
    try {
      // The size is tested before each entry, so a batch may run past kBatchBytes by part of its
      // last entry.
      while (batch->bytes.size() < kBatchBytes) {
        if (!reader_.next()) {
          batch->last = true;
          break;
        }
        const std::string_view carried = reader_.carried();
        if (carried.empty()) continue;
        const std::size_t at = batch->bytes.size();
        batch->bytes.resize(at + 8 + keySize_ + carried.size());
        char* entry = batch->bytes.data() + at;
        writeLe32(entry, reader_.recno());
        writeLe32(entry + 4, static_cast<std::uint32_t>(carried.size()));
        std::memcpy(entry + 8, reader_.key().data(), keySize_);
        std::memcpy(entry + 8 + keySize_, carried.data(), carried.size());
      }
    } catch (...) {
      batch->error = std::current_exception();
      batch->last = true;
    }
    {
      std::lock_guard lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (batch->last) return;
  }
}

bool MergeAhead::nextHere() {
  while (reader_.next()) {
    if (reader_.carried().empty()) continue;
    key_ = reader_.key();
    recno_ = reader_.recno();
    carried_ = reader_.carried();
    return true;
  }
  return false;
}

bool MergeAhead::next() {
  if (again_) {
    again_ = false;
    return !done_;
  }
  if (done_) return false;
  if (batches_.empty()) {
    done_ = !nextHere();
    return !done_;
  }
  for (;;) {
    if (current_ && at_ < current_->bytes.size()) {
      const char* entry = current_->bytes.data() + at_;
      recno_ = readLe32(entry);
      const std::uint32_t size = readLe32(entry + 4);
      key_ = std::string_view(entry + 8, keySize_);
      carried_ = std::string_view(entry + 8 + keySize_, size);
      at_ += 8 + keySize_ + size;
      return true;
    }
    if (current_) {
      const Batch* batch = current_;
      current_ = nullptr;
      if (batch->last) {
        // Set before the raise, so a call after the failure returns false.
        done_ = true;
        if (batch->error) rethrowHere(batch->error);
        return false;
      }
      {
        std::lock_guard lock(mutex_);
        ++taken_;
      }
      changed_.notify_all();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return filled_ > taken_; });
    current_ = &batches_[taken_ % kBatches];
    at_ = 0;
  }
}

}  // namespace tobrix::table
