#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tobrix::unzip {

// A stretch of bytes read by position: a whole file, or a part of one (an
// archive inside a disc image). It only reads; the descriptor belongs to
// whoever opened it and must outlive every reader of the source.
class ByteSource {
 public:
  ByteSource(int fd, std::uint64_t offset, std::uint64_t length)
      : fd_(fd), offset_(offset), length_(length) {}

  std::uint64_t size() const { return length_; }
  // Reads `size` bytes at `at`; false when they are not all there.
  bool read(std::uint64_t at, void* into, std::size_t size) const;

 private:
  int fd_;                // open for reading
  std::uint64_t offset_;  // where the stretch starts in the file
  std::uint64_t length_;  // its length in bytes
};

// A file opened for reading, closed again on destruction.
class OpenFile {
 public:
  // Empty when the file cannot be opened or is not a regular file; `error`
  // then holds errno.
  static std::optional<OpenFile> open(const std::string& path, int* error = nullptr);
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  ~OpenFile();

  ByteSource whole() const { return ByteSource(fd_, 0, size_); }

 private:
  OpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

}  // namespace tobrix::unzip
