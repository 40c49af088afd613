#include <array>
#include <cstdint>

#include "unzip/decoders.h"

namespace tobrix::unzip {

namespace {

constexpr int kLongestCode = 15;

// A canonical Huffman code by the number of codes of each length and the
// symbols in code order.
struct Huffman {
  std::array<std::uint16_t, kLongestCode + 1> count{};
  std::array<std::uint16_t, 320> symbol{};

  // False when the lengths ask for more codes than there are.
  bool build(const std::uint8_t* lengths, int n) {
    count.fill(0);
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kLongestCode; ++len) {
      left = left * 2 - count[len];
      if (left < 0) return false;
    }
    std::array<std::uint16_t, kLongestCode + 2> offset{};
    for (int len = 1; len <= kLongestCode; ++len) offset[len + 1] = offset[len] + count[len];
    for (int i = 0; i < n; ++i)
      if (lengths[i] != 0) symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
    return true;
  }
  // The next symbol, or -1 for a code not in the set.
  int decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kLongestCode; ++len) {
      code |= static_cast<int>(in.get(1));
      const int n = count[len];
      if (code - first < n) return symbol[index + code - first];
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return -1;
  }
};

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

bool storedBlock(BitReader& in, OutWindow& out) {
  in.alignToByte();
  const std::uint32_t length = in.get(16), check = in.get(16);
  if (in.overrun() || (length ^ 0xffff) != check) return false;
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint8_t b = static_cast<std::uint8_t>(in.get(8));
    if (in.overrun()) return false;
    if (!out.put(b)) return false;
  }
  return true;
}

bool codedBlock(BitReader& in, OutWindow& out, const Huffman& literals, const Huffman& distances,
                bool deflate64) {
  for (;;) {
    const int symbol = literals.decode(in);
    if (symbol < 0 || in.overrun()) return false;
    if (symbol < 256) {
      if (!out.put(static_cast<std::uint8_t>(symbol))) return false;
      continue;
    }
    if (symbol == 256) return true;
    const int l = symbol - 257;
    if (l >= 29) return false;
    std::uint32_t length = kLengthBase[l] + in.get(kLengthExtra[l]);
    if (l == 28 && deflate64) length = 3 + in.get(16);
    const int d = distances.decode(in);
    if (d < 0 || d >= (deflate64 ? 32 : 30)) return false;
    const std::uint32_t distance = kDistanceBase[d] + in.get(kDistanceExtra[d]);
    if (in.overrun() || distance > out.written() ||
        distance > (deflate64 ? OutWindow::kSize : 32768u))
      return false;
    if (!out.copy(distance, length)) return false;
  }
}

bool fixedCodes(Huffman& literals, Huffman& distances) {
  std::array<std::uint8_t, 288> lengths;
  for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  std::array<std::uint8_t, 32> d;
  d.fill(5);
  return literals.build(lengths.data(), 288) && distances.build(d.data(), 32);
}

bool dynamicCodes(BitReader& in, Huffman& literals, Huffman& distances, bool deflate64) {
  const int nLiterals = static_cast<int>(in.get(5)) + 257;
  const int nDistances = static_cast<int>(in.get(5)) + 1;
  const int nLengthCodes = static_cast<int>(in.get(4)) + 4;
  if (nLiterals > 286 || nDistances > (deflate64 ? 32 : 30)) return false;
  static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> codeLengths{};
  for (int i = 0; i < nLengthCodes; ++i)
    codeLengths[kOrder[i]] = static_cast<std::uint8_t>(in.get(3));
  Huffman lengthCode;
  if (in.overrun() || !lengthCode.build(codeLengths.data(), 19)) return false;
  std::array<std::uint8_t, 286 + 32> lengths{};
  int n = 0;
  while (n < nLiterals + nDistances) {
    const int symbol = lengthCode.decode(in);
    if (symbol < 0 || in.overrun()) return false;
    if (symbol < 16) {
      lengths[n++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeated = 0;
    int times;
    if (symbol == 16) {
      if (n == 0) return false;
      repeated = lengths[n - 1];
      times = 3 + static_cast<int>(in.get(2));
    } else if (symbol == 17) {
      times = 3 + static_cast<int>(in.get(3));
    } else {
      times = 11 + static_cast<int>(in.get(7));
    }
    if (n + times > nLiterals + nDistances) return false;
    while (times-- > 0) lengths[n++] = repeated;
  }
  if (lengths[256] == 0) return false;  // no end of block
  return literals.build(lengths.data(), nLiterals) &&
         distances.build(lengths.data() + nLiterals, nDistances);
}

}  // namespace

bool inflate(BitReader& in, OutWindow& out, bool deflate64) {
  Huffman literals, distances;
  for (;;) {
    const bool last = in.get(1) == 1;
    const std::uint32_t type = in.get(2);
    if (in.overrun()) return false;
    bool ok = false;
    if (type == 0) {
      ok = storedBlock(in, out);
    } else if (type == 1) {
      ok = fixedCodes(literals, distances) && codedBlock(in, out, literals, distances, deflate64);
    } else if (type == 2) {
      ok = dynamicCodes(in, literals, distances, deflate64) &&
           codedBlock(in, out, literals, distances, deflate64);
    }
    if (!ok) return false;
    if (last) return true;
  }
}

}  // namespace tobrix::unzip
