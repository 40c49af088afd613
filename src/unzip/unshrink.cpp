#include <array>
#include <cstdint>

#include "unzip/decoders.h"

namespace tobrix::unzip {

namespace {

constexpr int kFirstCodeSize = 9;
constexpr int kLastCodeSize = 13;
constexpr int kCodes = 1 << kLastCodeSize;
constexpr std::uint32_t kControl = 256;  // followed by 1 (wider codes) or 2 (clear the leaves)
constexpr std::uint32_t kFirstFree = 257;
constexpr std::uint16_t kNone = 0xffff;

// The code table: each code above 256 stands for the string of its prefix
// code followed by one byte.
struct Table {
  std::array<std::uint16_t, kCodes> prefix;  // kNone for a code not in use
  std::array<std::uint8_t, kCodes> suffix;
  std::uint32_t nextFree = kFirstFree;  // lowest code not in use; kCodes when full

  Table() {
    prefix.fill(kNone);
    for (std::uint32_t c = 0; c < 256; ++c) suffix[c] = static_cast<std::uint8_t>(c);
  }
  bool inUse(std::uint32_t code) const {
    return code < 256 || (code >= kFirstFree && prefix[code] != kNone);
  }
  void findNextFree(std::uint32_t from) {
    nextFree = from;
    while (nextFree < kCodes && prefix[nextFree] != kNone) ++nextFree;
  }
  // Frees every code no other code has as its prefix.
  void clearLeaves() {
    std::array<bool, kCodes> isPrefix{};
    for (std::uint32_t c = kFirstFree; c < kCodes; ++c)
      if (prefix[c] != kNone) isPrefix[prefix[c]] = true;
    for (std::uint32_t c = kFirstFree; c < kCodes; ++c)
      if (prefix[c] != kNone && !isPrefix[c]) prefix[c] = kNone;
    findNextFree(kFirstFree);
  }
};

}  // namespace

bool unshrink(BitReader& in, OutWindow& out) {
  Table table;
  std::array<std::uint8_t, kCodes> string;  // a code's string, built from its end
  int codeSize = kFirstCodeSize;
  std::uint32_t previous = kNone;
  std::uint8_t previousFirst = 0;  // first byte of the previous code's string
  while (in.available() >= static_cast<std::uint64_t>(codeSize)) {
    std::uint32_t code = in.get(codeSize);
    if (code == kControl) {
      if (in.available() < static_cast<std::uint64_t>(codeSize)) return false;
      const std::uint32_t what = in.get(codeSize);
      if (what == 1) {
        if (codeSize == kLastCodeSize) return false;
        ++codeSize;
      } else if (what == 2) {
        table.clearLeaves();
      } else {
        return false;
      }
      continue;
    }
    if (previous == kNone) {
      if (code >= 256) return false;
      if (!out.put(static_cast<std::uint8_t>(code))) return false;
      previous = code;
      previousFirst = static_cast<std::uint8_t>(code);
      continue;
    }
    // The string of the code, from its last byte back; a code not yet in
    // the table can only be the one about to be made (previous string plus
    // its own first byte).
    std::size_t start = string.size();
    std::uint32_t walk = code;
    if (!table.inUse(code)) {
      if (code != table.nextFree) return false;
      string[--start] = previousFirst;
      walk = previous;
    }
    while (walk >= 256) {
      if (start == 0 || !table.inUse(walk)) return false;  // a loop, or a freed code
      string[--start] = table.suffix[walk];
      walk = table.prefix[walk];
    }
    if (start == 0) return false;
    string[--start] = static_cast<std::uint8_t>(walk);
    const std::uint8_t first = string[start];
    if (table.nextFree < kCodes) {
      const std::uint32_t made = table.nextFree;
      table.prefix[made] = static_cast<std::uint16_t>(previous);
      table.suffix[made] = first;
      table.findNextFree(made + 1);
    }
    for (std::size_t i = start; i < string.size(); ++i)
      if (!out.put(string[i])) return false;
    previous = code;
    previousFirst = first;
  }
  return !in.overrun();
}

}  // namespace tobrix::unzip
