#include "runtime/table/text_output.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/table/helper_thread.h"

namespace tobrix::table {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
// A buffer handed to the writer, and how many may wait for it.
constexpr std::size_t kHandedSize = 1024 * 1024;
constexpr std::size_t kWaiting = 3;
}  // namespace

// Writes the buffers handed to it, in order, on its thread; after a
// failure it writes nothing more and keeps the failure for the caller.
class TextOutput::Writer {
 public:
  explicit Writer(OutputFile& file) : file_(file) {
    thread_ = startHelperThread([this] { run(); });
  }
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Takes the bytes of `buffer`, leaving it empty (with a spare buffer's
  // room); waits while too many are waiting.
  void hand(std::string& buffer) {
    std::string handed;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return waiting_.size() < kWaiting || failure_; });
      if (failure_) {
        buffer.clear();
        return;
      }
      if (!spare_.empty()) {
        handed = std::move(spare_.back());
        spare_.pop_back();
      }
      handed.swap(buffer);
      waiting_.push_back(std::move(handed));
    }
    changed_.notify_all();
    buffer.clear();
  }
  // The failure met so far, if any.
  std::exception_ptr failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  // Waits until every buffer is written or dropped after a failure.
  std::exception_ptr drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
    return failure_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      std::string buffer = std::move(waiting_.front());
      waiting_.pop_front();
      if (!failure_) {
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
          file_.write(buffer);
        } catch (...) {
          failure = std::current_exception();
        }
        lock.lock();
        busy_ = false;
        if (failure) failure_ = failure;
      }
      buffer.clear();
      spare_.push_back(std::move(buffer));
      changed_.notify_all();
    }
  }

  OutputFile& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool busy_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

TextOutput::~TextOutput() = default;

void TextOutput::abandon() {
  writer_.reset();
  file_.abandon();
}

TextOutput::TextOutput(std::string_view name) : name_(name) {
  try {
    file_ = OutputFile::create(name, OutputFile::Kind::Text);
  } catch (const RuntimeError& e) {
    // No room for even the new name: the same question as a write's.
    if (e.kind() != ErrorKind::DiskFull) throw;
    failed(e);
  }
}

void TextOutput::failed(const RuntimeError& error) {
  if (error.kind() == ErrorKind::DiskFull && cutBy_ == 0 &&
      errorPrompts().diskFullGoOn(error)) {
    cutBy_ = error.osError() != 0 ? error.osError() : ENOSPC;
    buffer_.clear();
    return;
  }
  writer_.reset();
  file_.abandon();
  throw OutputIncomplete(error.kind(), name_, error.osError(), false);
}

void TextOutput::write(std::string_view bytes) {
  if (cutBy_ != 0) return;
  if (writer_) {
    buffer_.append(bytes);
    if (buffer_.size() >= kHandedSize) flush();
    return;
  }
  // A large piece goes out as it is, without a copy into the buffer.
  if (buffer_.empty() && bytes.size() >= kBufferSize) {
    try {
      file_.write(bytes);
    } catch (const RuntimeError& e) {
      failed(e);
    }
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) flush();
}

void TextOutput::flush() {
  if (cutBy_ != 0 || buffer_.empty()) return;
  if (!writer_ && buffer_.size() >= kBufferSize && !file_.direct() && file_.isOpen() &&
      processorsAvailable() > 1) {
    // A large file: its writes go on beside the work that makes the next.
    try {
      writer_ = std::make_unique<Writer>(file_);
    } catch (const std::system_error&) {
      // No thread to be had: the buffers are written here.
    }
  }
  if (writer_) {
    // A failure met by the writer is met here, the buffer dropped.
    if (writer_->failure()) return drain();
    return writer_->hand(buffer_);
  }
  try {
    file_.write(buffer_);
  } catch (const RuntimeError& e) {
    failed(e);
  }
  buffer_.clear();
}

void TextOutput::drain() {
  if (!writer_) return;
  std::exception_ptr failure = writer_->drain();
  writer_.reset();
  if (!failure) return;
  buffer_.clear();
  try {
    rethrowHere(failure);
  } catch (const RuntimeError& e) {
    failed(e);
  }
}

void TextOutput::finish() {
  flush();
  drain();
  if (!file_.isOpen()) throw OutputIncomplete(ErrorKind::DiskFull, name_, cutBy_, false);
  try {
    file_.commit();
  } catch (const RuntimeError& e) {
    throw OutputIncomplete(e.kind(), name_, e.osError(), false);
  }
  if (cutBy_ != 0) throw OutputIncomplete(ErrorKind::DiskFull, name_, cutBy_, true);
}

}  // namespace tobrix::table
