#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tobrix::table {

// Compares two keys of `size` bytes as memcmp does, eight bytes at a time:
// the sorts of the index builder call it millions of times on short keys.
inline int compareKeys(const char* a, const char* b, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x == y) continue;
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return x < y ? -1 : 1;
  }
  for (; i < size; ++i) {
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return 0;
}

}  // namespace tobrix::table
