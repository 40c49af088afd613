#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/disc_images.h"

namespace tobrix::unzip {

// A stretch of bytes read by position: a whole file, a part of one, or a
// file inside a disc image (the image's descriptor and the file's extents).
// It only reads; the descriptor belongs to whoever opened it and must
// outlive every reader of the source.
class ByteSource {
 public:
  ByteSource(int fd, std::uint64_t offset, std::uint64_t length)
      : fd_(fd), offset_(offset), length_(length) {}
  // A file as laid out in an image (or, when `layout` is not in one, the
  // whole descriptor).
  ByteSource(int fd, std::shared_ptr<const host::FileLayout> layout, std::uint64_t length)
      : fd_(fd), offset_(0), length_(length), layout_(std::move(layout)) {}

  std::uint64_t size() const { return length_; }
  // Reads `size` bytes at `at`; false when they are not all there.
  bool read(std::uint64_t at, void* into, std::size_t size) const;

 private:
  int fd_;                                         // open for reading
  std::uint64_t offset_;                           // where the stretch starts in the file
  std::uint64_t length_;                           // its length in bytes
  std::shared_ptr<const host::FileLayout> layout_;  // for a file in an image
};

// A file opened for reading, in a folder or in a disc image, closed again
// on destruction.
class OpenFile {
 public:
  // Empty when the file cannot be opened or is not a regular file; `error`
  // then holds errno.
  static std::optional<OpenFile> open(const std::string& path, int* error = nullptr);
  OpenFile(OpenFile&& other) noexcept
      : fd_(other.fd_), size_(other.size_), layout_(std::move(other.layout_)) {
    other.fd_ = -1;
  }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  ~OpenFile();

  ByteSource whole() const { return ByteSource(fd_, layout_, size_); }

 private:
  OpenFile(int fd, std::uint64_t size, std::shared_ptr<const host::FileLayout> layout)
      : fd_(fd), size_(size), layout_(std::move(layout)) {}
  int fd_;
  std::uint64_t size_;
  std::shared_ptr<const host::FileLayout> layout_;  // where its bytes are
};

}  // namespace tobrix::unzip
