#include "runtime/table/ntx_builder.h"

#include <algorithm>
#include <cstring>

#include "runtime/table/file_io.h"

namespace tobrix::table {

namespace {

void encodeHeader(const NtxHeader& h, unsigned char* page) {
  std::memset(page, 0, ntx::kPageSize);
  writeLe16(page + ntx::kSignatureOffset, h.signature);
  writeLe16(page + ntx::kVersionOffset, h.version);
  writeLe32(page + ntx::kRootOffset, h.root);
  writeLe32(page + ntx::kFreeOffset, h.freePage);
  writeLe16(page + ntx::kItemSizeOffset, h.itemSize);
  writeLe16(page + ntx::kKeySizeOffset, h.keySize);
  writeLe16(page + ntx::kDecimalsOffset, h.decimals);
  writeLe16(page + ntx::kMaxKeysOffset, h.maxKeys);
  writeLe16(page + ntx::kHalfKeysOffset, h.halfKeys);
  std::size_t n = std::min(h.expression.size(), ntx::kExpressionSize - 1);
  std::memcpy(page + ntx::kExpressionOffset, h.expression.data(), n);
  page[ntx::kUniqueOffset] = h.unique ? 1 : 0;
}

// Pages go out in the order they are made; offsets follow from that.
struct FileSink {
  File& file;
  std::vector<char> buffer;
  std::uint64_t written = ntx::kPageSize;  // page 0 is the header, written last
  std::uint32_t put(const unsigned char* page) {
    std::uint32_t offset = static_cast<std::uint32_t>(written + buffer.size());
    buffer.insert(buffer.end(), page, page + ntx::kPageSize);
    if (buffer.size() >= 256 * 1024) flush();
    return offset;
  }
  void flush() {
    file.writeAt(written, buffer.data(), buffer.size());
    written += buffer.size();
    buffer.clear();
  }
};

struct StringSink {
  std::string& out;
  std::uint32_t put(const unsigned char* page) {
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    out.append(reinterpret_cast<const char*>(page), ntx::kPageSize);
    return offset;
  }
};

}  // namespace

NtxBuilder::NtxBuilder(std::string expression, int keySize, int decimals) {
  header_.expression = std::move(expression);
  header_.keySize = static_cast<std::uint16_t>(keySize);
  header_.itemSize = static_cast<std::uint16_t>(keySize + ntx::kItemHeader);
  header_.decimals = static_cast<std::uint16_t>(decimals);
  header_.maxKeys = static_cast<std::uint16_t>(ntx::maxKeysFor(static_cast<std::size_t>(keySize)));
  header_.halfKeys = static_cast<std::uint16_t>(header_.maxKeys / 2);
}

void NtxBuilder::add(std::string_view key, std::uint32_t recno) {
  keys_.insert(keys_.end(), key.begin(), key.end());
  recnos_.push_back(recno);
}

void NtxBuilder::sort() {
  const std::size_t keySize = header_.keySize;
  const std::size_t prefixBytes = std::min<std::size_t>(8, keySize);
  order_.resize(recnos_.size());
  for (std::size_t i = 0; i < recnos_.size(); ++i) {
    const auto* k = reinterpret_cast<const unsigned char*>(keys_.data() + i * keySize);
    std::uint64_t prefix = 0;
    for (std::size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < prefixBytes ? k[b] : 0);
    order_[i] = Entry{prefix, recnos_[i], static_cast<std::uint32_t>(i)};
  }
  const char* keys = keys_.data();
  std::sort(order_.begin(), order_.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (keySize > 8) {
      int c = std::memcmp(keys + a.slot * keySize + 8, keys + b.slot * keySize + 8, keySize - 8);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  });
}

template <typename Sink>
void NtxBuilder::emit(Sink& sink) {
  const std::size_t keySize = header_.keySize;
  const std::size_t itemSize = header_.itemSize;
  const std::size_t maxKeys = header_.maxKeys;
  const std::size_t slotsStart = 2 + 2 * (maxKeys + 1);
  const std::uint64_t n = order_.size();

  // Items a full subtree of each height can hold: leaves hold maxKeys, a
  // page above holds maxKeys separators and maxKeys + 1 subtrees.
  std::vector<std::uint64_t> capacity{0, maxKeys};
  while (capacity.back() < n) capacity.push_back(capacity.back() * (maxKeys + 1) + maxKeys);
  const std::size_t height = capacity.size() - 1;

  unsigned char page[ntx::kPageSize];
  auto startPage = [&](std::size_t count) {
    std::memset(page, 0, sizeof page);
    writeLe16(page, static_cast<std::uint16_t>(count));
    for (std::size_t s = 0; s <= maxKeys; ++s) {
      writeLe16(page + 2 + 2 * s, static_cast<std::uint16_t>(slotsStart + s * itemSize));
    }
  };
  auto putItem = [&](std::size_t slot, std::uint32_t child, std::uint64_t item) {
    unsigned char* p = page + slotsStart + slot * itemSize;
    writeLe32(p, child);
    if (item < n) {
      const Entry& e = order_[item];
      writeLe32(p + 4, e.recno);
      std::memcpy(p + 8, keys_.data() + e.slot * keySize, keySize);
    }
  };

  // Writes the subtree of `count` items starting at `first`, of the given
  // height, children first; returns its page offset. The items are spread
  // evenly over the fewest children that can hold them, so every page but
  // an empty root holds at least half a page.
  auto writeTree = [&](auto& self, std::uint64_t first, std::uint64_t count,
                       std::size_t h) -> std::uint32_t {
    if (h == 1) {
      startPage(count);
      for (std::uint64_t i = 0; i < count; ++i) putItem(i, 0, first + i);
      return sink.put(page);
    }
    const std::uint64_t below = capacity[h - 1];
    const std::uint64_t children = (count + 1 + below) / (below + 1);
    const std::uint64_t inChildren = count - (children - 1);
    std::vector<std::uint32_t> childPages;
    std::vector<std::uint64_t> separators;
    std::uint64_t at = first;
    for (std::uint64_t c = 0; c < children; ++c) {
      std::uint64_t size = inChildren / children + (c < inChildren % children ? 1 : 0);
      childPages.push_back(self(self, at, size, h - 1));
      at += size;
      if (c + 1 < children) separators.push_back(at++);
    }
    startPage(separators.size());
    for (std::size_t i = 0; i < separators.size(); ++i) putItem(i, childPages[i], separators[i]);
    putItem(separators.size(), childPages.back(), n);
    return sink.put(page);
  };
  header_.root = writeTree(writeTree, 0, n, std::max<std::size_t>(1, height));
}

void NtxBuilder::write(std::string_view name) {
  sort();
  File file = File::create(name);
  FileSink sink{file, {}};
  emit(sink);
  sink.flush();
  unsigned char head[ntx::kPageSize];
  encodeHeader(header_, head);
  file.writeAt(0, head, sizeof head);
  file.truncate(sink.written);
  file.sync();
}

std::string NtxBuilder::build() {
  sort();
  std::string out(ntx::kPageSize, '\0');
  StringSink sink{out};
  emit(sink);
  unsigned char head[ntx::kPageSize];
  encodeHeader(header_, head);
  std::memcpy(out.data(), head, sizeof head);
  return out;
}

}  // namespace tobrix::table
