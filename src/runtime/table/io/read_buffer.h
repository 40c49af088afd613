#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace tobrix::table {

// Bytes read from a file in bulk. The system copies a read far faster when
// its destination sits at the same place in a 64-byte line as the file
// offset it comes from: such buffers start on a line, and the bytes read
// at `offset` go leadOf(offset) bytes into them (see File::readInto).
// Room made for a read is not cleared first: the read fills it.
inline constexpr std::size_t kReadLine = 64;
inline std::size_t leadOf(std::uint64_t offset) {
  return static_cast<std::size_t>(offset % kReadLine);
}
template <typename T>
struct LineAligned {
  using value_type = T;
  LineAligned() = default;
  template <typename U>
  LineAligned(const LineAligned<U>&) noexcept {}  // NOLINT: rebinding keeps the alignment
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{kReadLine}));
  }
  void deallocate(T* p, std::size_t) noexcept {
    ::operator delete (p, std::align_val_t{kReadLine});
  }
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const LineAligned<U>&) const noexcept {
    return true;
  }
};
using ReadBuffer = std::vector<char, LineAligned<char>>;

}  // namespace tobrix::table
