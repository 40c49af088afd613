#include "runtime/table/text_output.h"

#include <cerrno>

namespace tobrix::table {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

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
  file_.abandon();
  throw OutputIncomplete(error.kind(), name_, error.osError(), false);
}

void TextOutput::write(std::string_view bytes) {
  if (cutBy_ != 0) return;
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
  try {
    file_.write(buffer_);
  } catch (const RuntimeError& e) {
    failed(e);
  }
  buffer_.clear();
}

void TextOutput::finish() {
  flush();
  if (!file_.isOpen()) throw OutputIncomplete(ErrorKind::DiskFull, name_, cutBy_, false);
  try {
    file_.commit();
  } catch (const RuntimeError& e) {
    throw OutputIncomplete(e.kind(), name_, e.osError(), false);
  }
  if (cutBy_ != 0) throw OutputIncomplete(ErrorKind::DiskFull, name_, cutBy_, true);
}

}  // namespace tobrix::table
