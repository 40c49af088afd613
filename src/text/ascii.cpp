/*
 * Changes ASCII case by flipping bit 5 of the bytes in a letter range, whole words first and the
 * last few bytes singly.
 */
#include "text/ascii.h"

#include <cstdint>
#include <cstring>

namespace tobrix {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// Flips bit 5 of every byte of `word` in [first, last], eight bytes at a
// time.
std::uint64_t flipRange(std::uint64_t word, unsigned char first, unsigned char last) {
  // With the high bits cleared, each byte's sum below stays under 100h, so nothing carries into
  // its neighbour.
  std::uint64_t low7 = word & ~kHigh;
  // The high bit now marks bytes from first up: for 'a', 61h + 1Fh = 80h.
  std::uint64_t atLeastFirst = low7 + kOnes * (0x80 - first);
  // For 'z', 7Ah + 05h = 7Fh leaves the high bit clear, while 7Bh sets it.
  std::uint64_t aboveLast = low7 + kOnes * (0x80 - last - 1);
  // ~word drops bytes such as E1h, which would otherwise pass for 61h.
  std::uint64_t inRange = atLeastFirst & ~aboveLast & ~word & kHigh;
  return word ^ (inRange >> 2);
}

void flip(char* data, std::size_t size, char first, char last) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    word = flipRange(word, static_cast<unsigned char>(first), static_cast<unsigned char>(last));
    std::memcpy(data + i, &word, 8);
  }
  for (; i < size; ++i) {
    if (data[i] >= first && data[i] <= last) data[i] = static_cast<char>(data[i] ^ 0x20);
  }
}

}  // namespace

void toUpperAscii(char* data, std::size_t size) { flip(data, size, 'a', 'z'); }
void toLowerAscii(char* data, std::size_t size) { flip(data, size, 'A', 'Z'); }

std::string upperAscii(std::string_view text) {
  std::string result(text);
  toUpperAscii(result.data(), result.size());
  return result;
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

}  // namespace tobrix
