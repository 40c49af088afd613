/*
 * Carries bytes between an archive and a sink: ByteReader loads the source in blocks, BitReader
 * gathers those bytes into bits, and OutWindow passes output on while counting it against a limit.
 * With history, output waits in a buffer that copy() also reads from, so finish() must follow the
 * last write to deliver the rest.
 */
#include "unzip/decode_io.h"

#include <algorithm>
#include <cstring>

namespace tobrix::unzip {

namespace {
constexpr std::size_t kBlock = 1 << 16;
}

ByteReader::ByteReader(const ByteSource& source, std::uint64_t at, std::uint64_t length)
    : source_(&source), at_(at), remaining_(length) {}

ByteReader::ByteReader(std::span<const std::uint8_t> bytes)
    : pos_(bytes.data()), end_(bytes.data() + bytes.size()) {}

// Replaces the buffer's contents, so it is called only once the current bytes are used up. A
// failed read also clears the remainder, and no later call tries again.
bool ByteReader::fill() {
  if (remaining_ == 0 || failed_) return false;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kBlock));
  buffer_.resize(n);
  if (!source_->read(at_, buffer_.data(), n)) {
    failed_ = true;
    remaining_ = 0;
    return false;
  }
  at_ += n;
  remaining_ -= n;
  pos_ = buffer_.data();
  end_ = pos_ + n;
  return true;
}

int ByteReader::refill() {
  if (!fill()) return -1;
  return *pos_++;
}

// May give fewer bytes than asked, since a piece never spans two blocks. It points into the
// reader's buffer and holds only until the next refill.
std::span<const std::uint8_t> ByteReader::take(std::size_t max) {
  if (pos_ == end_ && !fill()) return {};
  const std::size_t n = std::min<std::size_t>(max, static_cast<std::size_t>(end_ - pos_));
  std::span<const std::uint8_t> piece(pos_, n);
  pos_ += n;
  return piece;
}

void BitReader::fill(int n) {
  while (count_ < n) {
    int byte = bytes_.next();
    if (byte < 0) {
      // Past the end, zero bits are supplied so that decoding can go on; the flag records that
      // they were not real input.
      overrun_ = true;
      byte = 0;
    }
    // New bytes go above the bits already held: with 3 bits waiting, the next byte fills bits 3 to
    // 10.
    bits_ |= static_cast<std::uint64_t>(byte) << count_;
    count_ += 8;
  }
}

OutWindow::OutWindow(Sink& sink, std::uint64_t limit, bool history) : sink_(sink), limit_(limit) {
  // The first kSize bytes are for history, the rest for new output. An empty buffer marks the mode
  // without history, which copy() cannot use.
  if (history) buffer_.assign(kSize + kBlock, 0);
}

bool OutWindow::copy(std::uint32_t distance, std::uint32_t length) {
  if (distance == 0 || distance > kSize) return false;
  while (length > 0) {
    if (written_ == limit_ || failed_) return refuse();
    // As much as fits before the buffer slides or the limit is reached; an
    // overlapping copy repeats the bytes it has just written, so byte by byte.
    std::size_t n = std::min<std::size_t>(length, buffer_.size() - pos_);
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, limit_ - written_));
    std::uint8_t* to = buffer_.data() + pos_;
    const std::uint8_t* from = to - distance;
    // At distance 1 and length 5 the ranges overlap, and the loop repeats the last byte five
    // times.
    if (distance >= n) {
      std::memcpy(to, from, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
    pos_ += n;
    written_ += n;
    length -= static_cast<std::uint32_t>(n);
    if (pos_ == buffer_.size()) slide();
  }
  return !failed_;
}

bool OutWindow::write(const std::uint8_t* data, std::size_t size) {
  if (buffer_.empty()) {
    if (failed_) return false;
    // What fits is still written: with limit 10, 8 written and 5 offered, 2 go out and the call
    // returns false.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, limit_ - written_));
    if (n > 0 && !sink_.write(data, n)) failed_ = true;
    written_ += n;
    if (n < size && !failed_) overflowed_ = true;
    return !failed_ && n == size;
  }
  while (size > 0) {
    if (written_ == limit_ || failed_) return refuse();
    std::size_t n = std::min<std::size_t>(size, buffer_.size() - pos_);
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, limit_ - written_));
    std::memcpy(buffer_.data() + pos_, data, n);
    pos_ += n;
    written_ += n;
    data += n;
    size -= n;
    if (pos_ == buffer_.size()) slide();
  }
  return !failed_;
}

// Sends the bytes after the history to the sink, then moves the latest kSize bytes to the front,
// so that copy() can still reach back that far.
void OutWindow::slide() {
  if (!failed_ && !sink_.write(buffer_.data() + kSize, pos_ - kSize)) failed_ = true;
  std::memmove(buffer_.data(), buffer_.data() + pos_ - kSize, kSize);
  pos_ = kSize;
}

bool OutWindow::finish() {
  if (!buffer_.empty() && pos_ > kSize) slide();
  return !failed_;
}

}  // namespace tobrix::unzip
