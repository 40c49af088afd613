#include "runtime/lang/text_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tobrix {

bool containsText(std::string_view haystack, std::string_view needle) {
  const std::size_t n = needle.size();
  const std::size_t size = haystack.size();
  if (n == 0 || n > size) return false;
  const char* h = haystack.data();
  if (n == 1) return std::memchr(h, needle[0], size) != nullptr;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen positions at a time: a candidate has the needle's first byte at
  // the position and its last byte n-1 further on; only those are compared.
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i last = _mm_set1_epi8(needle[n - 1]);
  for (; i + n - 1 + 16 <= size; i += 16) {
    __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
    while (mask != 0) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(h + i + bit + 1, needle.data() + 1, n - 2) == 0) return true;
      mask &= mask - 1;
    }
  }
#endif
  // The last positions, fewer than a block.
  return ::memmem(h + i, size - i, needle.data(), n) != nullptr;
}

}  // namespace tobrix
