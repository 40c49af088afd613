#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tobrix::table {

// The NTX single-key index layout, written down once. Page 0 is the header;
// every other page holds a count, a table of item offsets and the items.
namespace ntx {
constexpr std::size_t kPageSize = 1024;
constexpr std::uint16_t kSignature = 6;
constexpr std::uint16_t kOldSignature = 3;
constexpr std::size_t kSignatureOffset = 0;
constexpr std::size_t kVersionOffset = 2;
constexpr std::size_t kRootOffset = 4;
constexpr std::size_t kFreeOffset = 8;
constexpr std::size_t kItemSizeOffset = 12;
constexpr std::size_t kKeySizeOffset = 14;
constexpr std::size_t kDecimalsOffset = 16;
constexpr std::size_t kMaxKeysOffset = 18;
constexpr std::size_t kHalfKeysOffset = 20;
constexpr std::size_t kExpressionOffset = 22;
constexpr std::size_t kExpressionSize = 256;
constexpr std::size_t kUniqueOffset = 278;
// An item: child page offset, record number, then the key.
constexpr std::size_t kItemHeader = 8;
constexpr std::size_t kMaxKeySize = 256;

// Keys per page for a key size, as writers choose it: the largest even
// number not above 1022 / (key size + 10) - 1.
constexpr int maxKeysFor(std::size_t keySize) {
  int m = static_cast<int>(1022 / (keySize + 10)) - 1;
  return m - (m % 2);
}
}  // namespace ntx

struct NtxHeader {
  std::uint16_t signature = ntx::kSignature;
  std::uint16_t version = 1;
  std::uint32_t root = 0;      // offset of the root page
  std::uint32_t freePage = 0;  // first free page, 0 when none
  std::uint16_t itemSize = 0;  // key size + 8
  std::uint16_t keySize = 0;
  std::uint16_t decimals = 0;  // numeric keys
  std::uint16_t maxKeys = 0;   // per page
  std::uint16_t halfKeys = 0;
  std::string expression;  // the key expression as given
  bool unique = false;
};

}  // namespace tobrix::table
