#pragma once

// What every decoder of a member reads from and writes to: the member's
// compressed bytes in blocks, read bit by bit from the lowest bit of each
// byte up, and a window of the last 64K written, passed on to a sink.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "unzip/byte_source.h"

namespace tobrix::unzip {

// Compressed bytes: a stretch of a source read in blocks, or bytes in memory.
class ByteReader {
 public:
  ByteReader(const ByteSource& source, std::uint64_t at, std::uint64_t length);
  explicit ByteReader(std::span<const std::uint8_t> bytes);
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The next byte, or -1 at the end (or when the source fails to read).
  int next() { return pos_ < end_ ? *pos_++ : refill(); }
  // Up to `max` bytes in one piece, without copying; empty at the end.
  std::span<const std::uint8_t> take(std::size_t max);
  // Bytes not yet taken.
  std::uint64_t left() const { return remaining_ + static_cast<std::uint64_t>(end_ - pos_); }
  // Whether reading the source failed (as opposed to its end).
  bool failed() const { return failed_; }

 private:
  int refill();
  bool fill();

  const ByteSource* source_ = nullptr;  // null for bytes in memory
  std::uint64_t at_ = 0;                // next position in the source to read
  std::uint64_t remaining_ = 0;         // bytes of the stretch not yet in the buffer
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* pos_ = nullptr;  // next byte to hand out
  const std::uint8_t* end_ = nullptr;  // end of what the buffer holds
  bool failed_ = false;
};

// Bits taken from the lowest bit of each byte upwards. Past the end it gives
// zero bits and remembers that it ran over, so a decoder can check once per
// step instead of on every read.
class BitReader {
 public:
  explicit BitReader(ByteReader& bytes) : bytes_(bytes) {}

  // The next `n` bits (0 to 24), the first read in the lowest place.
  std::uint32_t get(int n) {
    if (count_ < n) fill(n);
    const std::uint32_t value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return value;
  }
  // The next `n` bits without taking them.
  std::uint32_t peek(int n) {
    if (count_ < n) fill(n);
    return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
  }
  void skip(int n) {
    if (count_ < n) fill(n);
    bits_ >>= n;
    count_ -= n;
  }
  // Drops the bits left of the current byte.
  void alignToByte() { skip(count_ % 8); }
  // Bits still to be read before the end.
  std::uint64_t available() const {
    return (overrun_ ? 0 : static_cast<std::uint64_t>(count_)) + 8 * bytes_.left();
  }
  bool overrun() const { return overrun_; }
  ByteReader& bytes() { return bytes_; }

 private:
  void fill(int n);

  ByteReader& bytes_;
  std::uint64_t bits_ = 0;  // bits read ahead, the next in the lowest place
  int count_ = 0;           // how many of them
  bool overrun_ = false;    // zero bits were made up past the end
};

// Where a member's bytes go, in order.
class Sink {
 public:
  virtual ~Sink() = default;
  // False when the bytes could not be taken (a full disc); decoding stops.
  virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
};

// The bytes a decoder writes, no more than the member declares: the last
// 64K kept for copies back, passed on to the sink in blocks. Before the first
// byte the window reads as zeros, as the older methods want.
class OutWindow {
 public:
  static constexpr std::uint32_t kSize = 1u << 16;

  // `limit`: how many bytes the member may have. Without `history` only
  // write() may be used, and the bytes go straight on to the sink.
  OutWindow(Sink& sink, std::uint64_t limit, bool history = true);
  OutWindow(const OutWindow&) = delete;
  OutWindow& operator=(const OutWindow&) = delete;

  // False when the byte is one past the limit or the sink failed.
  bool put(std::uint8_t byte) {
    if (written_ == limit_ || failed_) return refuse();
    buffer_[pos_++] = byte;
    ++written_;
    if (pos_ == buffer_.size()) slide();
    return !failed_;
  }
  // Bytes decoded elsewhere (by a library), through the same limit.
  bool write(const std::uint8_t* data, std::size_t size);
  // Copies `length` bytes from `distance` back (1 = the last byte written).
  // Distances up to the window size; before the first byte are zeros.
  bool copy(std::uint32_t distance, std::uint32_t length);
  // Passes on what is still held; false when the sink failed.
  bool finish();

  std::uint64_t written() const { return written_; }
  std::uint64_t limit() const { return limit_; }
  // The member turned out longer than its limit.
  bool overflowed() const { return overflowed_; }
  bool sinkFailed() const { return failed_; }

 private:
  bool refuse() {
    if (!failed_) overflowed_ = true;
    return false;
  }
  void slide();

  Sink& sink_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> buffer_;  // kSize of history, then the bytes to pass on
  std::size_t pos_ = kSize;           // where the next byte goes
  bool overflowed_ = false;
  bool failed_ = false;
};

}  // namespace tobrix::unzip
