#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "unzip/decoders.h"

namespace tobrix::unzip {

namespace {

// A Shannon-Fano tree as nodes; a code is read from its first bit on.
class Tree {
 public:
  // Reads a tree of `symbols` values as stored: a count of bytes, then
  // bytes of (values at this length - 1, length - 1). False when the lengths
  // give no tree.
  bool read(BitReader& in, int symbols);
  // The next value, or -1 for bits that lead nowhere.
  int decode(BitReader& in) const {
    std::uint32_t node = 0;
    for (;;) {
      const std::int32_t next = nodes_[node].child[in.get(1)];
      if (next < 0) return -1;
      if (nodes_[next].symbol >= 0) return nodes_[next].symbol;
      node = static_cast<std::uint32_t>(next);
    }
  }

 private:
  struct Node {
    std::int32_t child[2] = {-1, -1};
    std::int32_t symbol = -1;  // a leaf's value
  };
  bool insert(std::uint32_t code, int length, int symbol);
  std::vector<Node> nodes_;  // the root first
};

bool Tree::read(BitReader& in, int symbols) {
  const int bytes = static_cast<int>(in.get(8)) + 1;
  std::vector<int> lengths;
  for (int i = 0; i < bytes; ++i) {
    const std::uint32_t b = in.get(8);
    const int count = static_cast<int>(b >> 4) + 1, length = static_cast<int>(b & 15) + 1;
    if (static_cast<int>(lengths.size()) + count > symbols) return false;
    lengths.insert(lengths.end(), count, length);
  }
  if (in.overrun() || static_cast<int>(lengths.size()) != symbols) return false;
  // The codes are given out from the longest length down, each the next
  // value above the last one's span in 16 bits; a length's values in the
  // order they are stored.
  std::vector<int> order(symbols);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return lengths[a] < lengths[b]; });
  nodes_.assign(1, Node{});
  std::uint32_t code = 0, increment = 0;
  int lastLength = 0;
  for (int i = symbols - 1; i >= 0; --i) {
    code += increment;
    const int length = lengths[order[i]];
    if (length != lastLength) {
      lastLength = length;
      increment = 1u << (16 - length);
    }
    if (code >= (1u << 16)) return false;
    if (!insert(code >> (16 - length), length, order[i])) return false;
  }
  return true;
}

bool Tree::insert(std::uint32_t code, int length, int symbol) {
  std::uint32_t node = 0;
  for (int bit = length - 1; bit >= 0; --bit) {
    if (nodes_[node].symbol >= 0) return false;  // a shorter code is a prefix of this one
    const int side = (code >> bit) & 1;
    std::int32_t next = nodes_[node].child[side];
    if (next < 0) {
      next = static_cast<std::int32_t>(nodes_.size());
      nodes_[node].child[side] = next;
      nodes_.emplace_back();
    }
    node = static_cast<std::uint32_t>(next);
  }
  const Node& leaf = nodes_[node];
  if (leaf.symbol >= 0 || leaf.child[0] >= 0 || leaf.child[1] >= 0) return false;
  nodes_[node].symbol = symbol;
  return true;
}

}  // namespace

bool explode(BitReader& in, OutWindow& out, bool window8k, bool literalTree) {
  if (out.limit() == 0) return true;
  Tree literals, lengths, distances;
  if (literalTree && !literals.read(in, 256)) return false;
  if (!lengths.read(in, 64) || !distances.read(in, 64)) return false;
  const int lowBits = window8k ? 7 : 6;
  const std::uint32_t shortest = literalTree ? 3 : 2;
  while (out.written() < out.limit()) {
    if (in.get(1) == 1) {
      const int c = literalTree ? literals.decode(in) : static_cast<int>(in.get(8));
      if (c < 0 || in.overrun()) return false;
      if (!out.put(static_cast<std::uint8_t>(c))) return false;
      continue;
    }
    const std::uint32_t low = in.get(lowBits);
    const int high = distances.decode(in);
    const int code = lengths.decode(in);
    if (high < 0 || code < 0) return false;
    std::uint32_t length = static_cast<std::uint32_t>(code);
    if (length == 63) length += in.get(8);
    if (in.overrun()) return false;
    length += shortest;
    const std::uint32_t distance = (static_cast<std::uint32_t>(high) << lowBits | low) + 1;
    if (!out.copy(distance, length)) return false;
  }
  return true;
}

}  // namespace tobrix::unzip
