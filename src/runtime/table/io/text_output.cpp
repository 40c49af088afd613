#include "runtime/table/io/text_output.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/table/io/output_file.h"
#include "runtime/table/threads/helper_thread.h"

namespace tobrix::table {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
// A buffer handed to the writer, and how many may wait for it.
constexpr std::size_t kHandedSize = 1024 * 1024;
constexpr std::size_t kWaiting = 3;
}  // namespace

// Writes the buffers handed to it, in order, on its thread. After a
// failure it writes nothing more and keeps the failure for the caller, with
// the buffer that failed and those after it, to be written again there.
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
  // Waits until every buffer is written, or until a failure: then the
  // buffers not written, the one that failed first, go to `unwritten`.
  std::exception_ptr drain(std::deque<std::string>& unwritten) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (waiting_.empty() || failure_) && !busy_; });
    if (failure_) unwritten = std::move(waiting_);
    return failure_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || (!waiting_.empty() && !failure_); });
      if (waiting_.empty() || failure_) return;
      std::string buffer = std::move(waiting_.front());
      waiting_.pop_front();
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
      if (failure) {
        // A failed write leaves the file as it was before it: the buffer
        // can be written again.
        failure_ = failure;
        waiting_.push_front(std::move(buffer));
      } else {
        buffer.clear();
        spare_.push_back(std::move(buffer));
      }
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
  // No room for even the new name: the same question as a write's.
  try {
    file_ = OutputFile::create(name, OutputFile::Kind::Text);
    return;
  } catch (const RuntimeError& e) {
    if (e.kind() != ErrorKind::DiskFull) throw;
    askAboutRoom(e);
  }
  try {
    file_ = OutputFile::create(name, OutputFile::Kind::Text);
  } catch (const RuntimeError& e) {
    if (e.kind() != ErrorKind::DiskFull) throw;
    giveUp(e);
  }
}

void TextOutput::giveUp(const RuntimeError& error) {
  writer_.reset();
  file_.abandon();
  throw OutputIncomplete(error.kind(), name_, error.osError());
}

void TextOutput::askAboutRoom(const RuntimeError& error) {
  if (error.kind() != ErrorKind::DiskFull || !errorPrompts().diskFullGoOn(error)) giveUp(error);
}

void TextOutput::writeHere(std::string_view bytes, const RuntimeError* met) {
  if (!met) {
    try {
      file_.write(bytes);
      return;
    } catch (const RuntimeError& e) {
      askAboutRoom(e);
    }
  } else {
    askAboutRoom(*met);
  }
  // Once more, for the user may have made room: a disk still full ends the
  // file as N would have.
  try {
    file_.write(bytes);
  } catch (const RuntimeError& e) {
    giveUp(e);
  }
}

void TextOutput::write(std::string_view bytes) {
  if (writer_) {
    buffer_.append(bytes);
    if (buffer_.size() >= kHandedSize) flush();
    return;
  }
  // A large piece goes out as it is, without a copy into the buffer.
  if (buffer_.empty() && bytes.size() >= kBufferSize) return writeHere(bytes);
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) flush();
}

void TextOutput::flush() {
  if (buffer_.empty()) return;
  // A failure met by the writer is answered here, and what it held written.
  if (writer_ && writer_->failure()) drain();
  if (!writer_ && buffer_.size() >= kBufferSize && !file_.direct() && file_.isOpen() &&
      processorsAvailable() > 1) {
    // A large file: its writes go on beside the work that makes the next.
    try {
      writer_ = std::make_unique<Writer>(file_);
    } catch (const std::system_error&) {
      // No thread to be had: the buffers are written here.
    }
  }
  if (writer_) return writer_->hand(buffer_);
  writeHere(buffer_);
  buffer_.clear();
}

void TextOutput::drain() {
  if (!writer_) return;
  std::deque<std::string> unwritten;
  std::exception_ptr failure = writer_->drain(unwritten);
  writer_.reset();
  if (!failure) return;
  try {
    rethrowHere(failure);
  } catch (const RuntimeError& e) {
    // The buffer that failed is asked about; those after it follow here.
    bool first = true;
    for (const std::string& buffer : unwritten) {
      writeHere(buffer, first ? &e : nullptr);
      first = false;
    }
  }
}

void TextOutput::finish() {
  flush();
  drain();
  try {
    file_.commit();
  } catch (const RuntimeError& e) {
    throw OutputIncomplete(e.kind(), name_, e.osError());
  }
}

}  // namespace tobrix::table
