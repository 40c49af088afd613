#include "runtime/lang/text_search.h"

#include <array>
#include <bit>
#include <cstring>

#include "text/code_page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

namespace {

// What a byte of an upper-cased text may have been before UPPER: the bytes
// h with (h | set) == want, when they form such a class.
struct Originals {
  unsigned char set = 0;
  unsigned char want = 0;
  bool none = true;     // UPPER gives this byte from nothing
  bool regular = true;  // the originals are exactly one class
};

using OriginalsTable = std::array<Originals, 256>;

OriginalsTable originalsOf(CodePage page) {
  OriginalsTable t{};
  std::array<int, 256> count{};
  std::array<int, 256> first{};
  for (int h = 0; h < 256; ++h) {
    const auto upper = static_cast<unsigned char>(upperIn(page, static_cast<char>(h)));
    Originals& o = t[upper];
    if (o.none) {
      o.none = false;
      first[upper] = h;
    }
    o.set = static_cast<unsigned char>(o.set | (h ^ first[upper]));
    ++count[upper];
  }
  for (int c = 0; c < 256; ++c) {
    Originals& o = t[static_cast<std::size_t>(c)];
    if (o.none) continue;
    o.want = static_cast<unsigned char>(first[static_cast<std::size_t>(c)] | o.set);
    o.regular = count[static_cast<std::size_t>(c)] == 1 << std::popcount(o.set);
  }
  return t;
}

const OriginalsTable& originalsTable(CodePage page) {
  static const OriginalsTable cp437 = originalsOf(CodePage::Cp437);
  static const OriginalsTable cp850 = originalsOf(CodePage::Cp850);
  static const OriginalsTable cp852 = originalsOf(CodePage::Cp852);
  static const OriginalsTable cp866 = originalsOf(CodePage::Cp866);
  switch (page) {
    case CodePage::Cp850: return cp850;
    case CodePage::Cp852: return cp852;
    case CodePage::Cp866: return cp866;
    case CodePage::Cp437: break;
  }
  return cp437;
}

}  // namespace

UpperCasedSearch::UpperCasedSearch(std::string_view needle, CodePage page)
    : needle_(needle), page_(page), classes_(needle.size()), never_(needle.empty()) {
  const auto& table = originalsTable(page);
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const Originals& o = table[static_cast<unsigned char>(needle[k])];
    if (o.none) never_ = true;
    if (!o.regular) copyFirst_ = true;
    classes_[k] = ByteClass{o.set, o.want};
  }
}

bool UpperCasedSearch::matchesAt(const unsigned char* at, std::size_t from, std::size_t to) const {
  for (std::size_t k = from; k < to; ++k) {
    if ((at[k] | classes_[k].set) != classes_[k].want) return false;
  }
  return true;
}

bool UpperCasedSearch::matchesAmong(const unsigned char* at, unsigned mask) const {
  const std::size_t n = needle_.size();
  for (; mask != 0; mask &= mask - 1) {
    const auto bit = static_cast<unsigned>(__builtin_ctz(mask));
    if (n <= 2 || matchesAt(at + bit, 1, n - 1)) return true;
  }
  return false;
}

#if defined(__x86_64__)
// Thirty-two positions at a time where the processor has AVX2, anchored on
// the needle's first and last bytes as containsText is; only the candidates
// are compared further. Moves `i` past the positions it looked at, all of
// them when the haystack holds a block.
__attribute__((target("avx2"))) bool UpperCasedSearch::foundWide(const unsigned char* h,
                                                                 std::size_t size,
                                                                 std::size_t& i) const {
  const std::size_t n = needle_.size();
  if (n - 1 + 32 > size) return false;
  const ByteClass& head = classes_.front();
  const ByteClass& tail = classes_.back();
  const __m256i headSet = _mm256_set1_epi8(static_cast<char>(head.set));
  const __m256i headWant = _mm256_set1_epi8(static_cast<char>(head.want));
  const __m256i tailSet = _mm256_set1_epi8(static_cast<char>(tail.set));
  const __m256i tailWant = _mm256_set1_epi8(static_cast<char>(tail.want));
  auto candidates = [&](std::size_t at) __attribute__((target("avx2"))) {
    __m256i atHead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at));
    __m256i atTail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at + n - 1));
    return static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(atHead, headSet), headWant),
                         _mm256_cmpeq_epi8(_mm256_or_si256(atTail, tailSet), tailWant))));
  };
  for (; i + n - 1 + 32 <= size; i += 32) {
    if (matchesAmong(h + i, candidates(i))) return true;
  }
  // The positions left, fewer than 32: one block that ends at the last
  // position, without those already looked at.
  const std::size_t end = size - n + 1;
  if (i < end) {
    const std::size_t at = end - 32;
    if (matchesAmong(h + at, candidates(at) & ~((1u << (i - at)) - 1))) return true;
    i = end;
  }
  return false;
}
#endif

bool UpperCasedSearch::foundIn(std::string_view haystack) const {
  const std::size_t n = needle_.size();
  const std::size_t size = haystack.size();
  if (never_ || n > size) return false;
  if (copyFirst_) {
    std::string upper(haystack);
    toUpperIn(page_, upper.data(), upper.size());
    return containsText(upper, needle_);
  }
  const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
  std::size_t i = 0;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide && foundWide(h, size, i)) return true;
#endif
#if defined(__SSE2__)
  // Sixteen positions at a time, the same way.
  const ByteClass& head = classes_.front();
  const ByteClass& tail = classes_.back();
  const __m128i headSet = _mm_set1_epi8(static_cast<char>(head.set));
  const __m128i headWant = _mm_set1_epi8(static_cast<char>(head.want));
  const __m128i tailSet = _mm_set1_epi8(static_cast<char>(tail.set));
  const __m128i tailWant = _mm_set1_epi8(static_cast<char>(tail.want));
  for (; i + n - 1 + 16 <= size; i += 16) {
    __m128i atHead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    __m128i atTail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
    __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(atHead, headSet), headWant),
                                 _mm_cmpeq_epi8(_mm_or_si128(atTail, tailSet), tailWant));
    if (matchesAmong(h + i, static_cast<unsigned>(_mm_movemask_epi8(both)))) return true;
  }
#endif
  for (; i + n <= size; ++i) {
    if (matchesAt(h + i, 0, n)) return true;
  }
  return false;
}

}  // namespace tobrix
