#include <array>
#include <cstdint>

#include "unzip/decoders.h"

namespace tobrix::unzip {

namespace {

constexpr std::uint8_t kDle = 144;
constexpr int kMostFollowers = 32;

// Bits that number the members of a follower set of `n`: enough for n - 1.
int indexBits(int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  return bits;
}

}  // namespace

bool unreduce(BitReader& in, OutWindow& out, int factor) {
  if (factor < 1 || factor > 4) return false;
  // The follower sets, stored from byte 255 down to byte 0.
  std::array<std::array<std::uint8_t, kMostFollowers>, 256> followers;
  std::array<int, 256> count;
  std::array<int, 256> bits;
  for (int j = 255; j >= 0; --j) {
    count[j] = static_cast<int>(in.get(6));
    if (count[j] > kMostFollowers) return false;
    for (int i = 0; i < count[j]; ++i) followers[j][i] = static_cast<std::uint8_t>(in.get(8));
    bits[j] = indexBits(count[j]);
  }
  if (in.overrun()) return false;

  const int lengthBits = 8 - factor;  // of the byte after DLE; the rest is distance
  const std::uint32_t lengthMask = (1u << lengthBits) - 1;
  std::uint8_t last = 0;
  int state = 0;
  std::uint32_t length = 0, high = 0;
  while (out.written() < out.limit()) {
    // One byte of the inner stream.
    std::uint8_t c;
    if (count[last] == 0 || in.get(1) == 1) {
      c = static_cast<std::uint8_t>(in.get(8));
    } else {
      const std::uint32_t i = in.get(bits[last]);
      if (i >= static_cast<std::uint32_t>(count[last])) return false;
      c = followers[last][i];
    }
    if (in.overrun()) return false;
    last = c;
    switch (state) {
      case 0:
        if (c == kDle) {
          state = 1;
        } else if (!out.put(c)) {
          return false;
        }
        break;
      case 1:
        if (c == 0) {
          if (!out.put(kDle)) return false;
          state = 0;
        } else {
          length = c & lengthMask;
          high = c >> lengthBits;
          state = length == lengthMask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default:
        if (!out.copy(high * 256 + c + 1, length + 3)) return false;
        state = 0;
    }
  }
  return true;
}

}  // namespace tobrix::unzip
