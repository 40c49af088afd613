#include "runtime/table/area/search_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/memo_file.h"
#include "runtime/table/io/read_buffer.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {

namespace {
// Bytes read at a time at most by each helper: records from the table, and
// memo texts (as many again read ahead), so that memory stays small.
constexpr std::size_t kReadBytes = 256 * 1024;
constexpr std::size_t kMemoWindow = 256 * 1024;
}  // namespace

SearchAhead::SearchAhead(DbfTable& table, MemoFile* memo, std::vector<JoinStep> plan,
                         UpperCasedSearch search, std::uint32_t first, unsigned helpers)
    : table_(table.file().duplicate()),
      headerLength_(table.headerLength()),
      recordLength_(table.recordLength()),
      last_(table.recordCount()),
      plan_(std::move(plan)),
      search_(std::move(search)),
      next_(first) {
  current_.first = first;
  if (!table_.isOpen()) return;
  const bool memos =
      memo && std::any_of(plan_.begin(), plan_.end(), [](const JoinStep& s) { return s.memo; });
  for (unsigned h = 0; h < helpers; ++h) {
    Worker& worker = workers_.emplace_back();
    if (memos) worker.memo = memo->reader(kMemoWindow);
    if (memos && !worker.memo) {
      workers_.pop_back();
      break;
    }
  }
  inHand_ = kBatchesAhead * workers_.size();
  std::size_t started = 0;
  try {
    for (; started < workers_.size(); ++started) {
      Worker& worker = workers_[started];
      worker.thread = startHelperThread([this, &worker] { run(worker); });
    }
  } catch (const std::system_error&) {
    // Fewer threads to be had: those started do the work.
  }
  workers_.resize(started);
}

SearchAhead::~SearchAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (Worker& worker : workers_) worker.thread.join();
}

void SearchAhead::run(Worker& worker) {
  std::vector<bool> found;
  std::unique_lock lock(mutex_);
  while (!stop_ && next_ <= last_) {
    if (batches_.size() >= inHand_) {
      changed_.wait(lock);
      continue;
    }
    Batch& batch = batches_.emplace_back();
    batch.first = next_;
    batch.count = std::min(kBatch, last_ - next_ + 1);
    next_ += batch.count;
    lock.unlock();
    // A read that fails is met again by the caller, in line.
    bool failed = true;
    try {
      failed = !work(worker, batch, found);
    } catch (...) {
    }
    lock.lock();
    batch.found.swap(found);
    batch.done = true;
    batch.failed = failed;
    changed_.notify_all();
    if (failed) break;
  }
}

// Reads nothing of the batch but its place and size, which are fixed; false
// when the table is cut short.
bool SearchAhead::work(Worker& worker, const Batch& batch, std::vector<bool>& found) {
  found.clear();
  found.reserve(batch.count);
  const std::uint32_t perRead =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kReadBytes / recordLength_));
  for (std::uint32_t done = 0; done < batch.count;) {
    const std::uint32_t n = std::min(perRead, batch.count - done);
    const std::uint64_t offset =
        headerLength_ + static_cast<std::uint64_t>(batch.first + done - 1) * recordLength_;
    const std::size_t bytes = static_cast<std::size_t>(n) * recordLength_;
    if (table_.readInto(offset, bytes, worker.records) != bytes) return false;
    const char* record = worker.records.data() + leadOf(offset);
    for (std::uint32_t i = 0; i < n; ++i, record += recordLength_) {
      worker.text.clear();
      appendJoinedText(plan_, record + 1, worker.memo.get(), worker.text);
      found.push_back(search_.foundIn(worker.text));
    }
    done += n;
  }
  return true;
}

std::optional<bool> SearchAhead::answer(std::uint32_t recno) {
  if (recno >= current_.first && recno - current_.first < current_.found.size()) {
    return current_.found[recno - current_.first];
  }
  if (recno < current_.first || recno > last_) return std::nullopt;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (batches_.empty()) {
      // Only the next batch is waited for: a record further on is a jump,
      // sooner answered in line.
      if (workers_.empty() || recno < next_ || recno - next_ >= kBatch || stop_) {
        return std::nullopt;
      }
      changed_.wait(lock);
      continue;
    }
    Batch& front = batches_.front();
    if (recno < front.first) return std::nullopt;
    if (recno >= next_ && recno - next_ >= kBatch) return std::nullopt;  // a jump
    if (!front.done) {
      changed_.wait(lock);
      continue;
    }
    if (front.failed) return std::nullopt;
    Batch passed = std::move(front);
    batches_.pop_front();
    changed_.notify_all();
    if (recno - passed.first < passed.count) {
      current_ = std::move(passed);
      return current_.found[recno - current_.first];
    }
  }
}

}  // namespace tobrix::table
