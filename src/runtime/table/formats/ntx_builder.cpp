#include "runtime/table/formats/ntx_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/lang/error.h"
#include "runtime/table/formats/index_key.h"
#include "runtime/table/io/little_endian.h"
#include "runtime/table/io/output_file.h"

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
  OutputFile& file;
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

NtxBuilder::NtxBuilder(std::string expression, int keySize, int decimals, std::size_t runBudget,
                       SortThreads* threads)
    : sort_(static_cast<std::size_t>(keySize), false, runBudget, threads) {
  header_.expression = std::move(expression);
  header_.keySize = static_cast<std::uint16_t>(keySize);
  header_.itemSize = static_cast<std::uint16_t>(keySize + ntx::kItemHeader);
  header_.decimals = static_cast<std::uint16_t>(decimals);
  header_.maxKeys = static_cast<std::uint16_t>(ntx::maxKeysFor(static_cast<std::size_t>(keySize)));
  header_.halfKeys = static_cast<std::uint16_t>(header_.maxKeys / 2);
}

NtxBuilder::~NtxBuilder() = default;

void NtxBuilder::add(std::string_view key, std::uint32_t recno) { sort_.add(key, recno); }

namespace {

// Items a full subtree of each height can hold: leaves hold maxKeys, a
// page above holds maxKeys separators and maxKeys + 1 subtrees. The last
// height is the tree's for `n` items.
std::vector<std::uint64_t> subtreeCapacities(std::uint64_t n, std::uint64_t maxKeys) {
  std::vector<std::uint64_t> capacity{0, maxKeys};
  while (capacity.back() < n) capacity.push_back(capacity.back() * (maxKeys + 1) + maxKeys);
  return capacity;
}

// How `count` items under a page of height h > 1 are shared out: over the
// fewest children that can hold them, evenly, one separator between two.
struct Children {
  std::uint64_t count;
  std::uint64_t items;  // in the children together
  std::uint64_t sizeOf(std::uint64_t c) const {
    return items / count + (c < items % count ? 1 : 0);
  }
};
Children childrenOf(std::uint64_t count, std::uint64_t below) {
  const std::uint64_t children = (count + 1 + below) / (below + 1);
  return {children, count - (children - 1)};
}

}  // namespace

std::uint64_t NtxBuilder::fileSize() const {
  const std::uint64_t n = sorted_ ? sorted_->size() : sort_.size();
  const std::vector<std::uint64_t> capacity = subtreeCapacities(n, header_.maxKeys);
  // Pages of a subtree; its children differ in size by one at most, so each
  // height has two sizes to count.
  auto pages = [&](auto& self, std::uint64_t count, std::size_t h) -> std::uint64_t {
    if (h == 1) return 1;
    const Children children = childrenOf(count, capacity[h - 1]);
    const std::uint64_t small = children.sizeOf(children.count - 1);
    const std::uint64_t large = children.items % children.count;  // children one larger
    std::uint64_t total = 1 + (children.count - large) * self(self, small, h - 1);
    if (large > 0) total += large * self(self, small + 1, h - 1);
    return total;
  };
  const std::size_t height = std::max<std::size_t>(1, capacity.size() - 1);
  return (1 + pages(pages, n, height)) * ntx::kPageSize;
}

template <typename Sink>
void NtxBuilder::emit(Sink& sink) {
  const std::size_t keySize = header_.keySize;
  const std::size_t itemSize = header_.itemSize;
  const std::size_t maxKeys = header_.maxKeys;
  const std::size_t slotsStart = 2 + 2 * (maxKeys + 1);
  if (!sorted_) sort_.finish();
  const ExternalSort& sorted = sorted_ ? *sorted_ : sort_;
  const std::uint64_t n = sorted.size();
  ExternalSort::Reader pairs(sorted, ExternalSort::Reader::KeysOnly);
  // The pairs in key order; a key is good until the next is taken.
  auto nextPair = [&]() -> std::pair<const char*, std::uint32_t> {
    pairs.next();
    return {pairs.key().data(), pairs.recno()};
  };

  const std::vector<std::uint64_t> capacity = subtreeCapacities(n, maxKeys);
  const std::size_t height = capacity.size() - 1;

  unsigned char page[ntx::kPageSize];
  auto startPage = [&](std::size_t count) {
    std::memset(page, 0, sizeof page);
    writeLe16(page, static_cast<std::uint16_t>(count));
    for (std::size_t s = 0; s <= maxKeys; ++s) {
      writeLe16(page + 2 + 2 * s, static_cast<std::uint16_t>(slotsStart + s * itemSize));
    }
  };
  // An item is the child page, then the record and key, when it has them.
  auto putItem = [&](std::size_t slot, std::uint32_t child, const char* key, std::uint32_t recno) {
    unsigned char* p = page + slotsStart + slot * itemSize;
    writeLe32(p, child);
    if (key) {
      writeLe32(p + 4, recno);
      std::memcpy(p + 8, key, keySize);
    }
  };

  // Writes the subtree of the next `count` items, of the given height,
  // children first; returns its page offset. Items are taken in key order:
  // a child's items, then the separator after it. They are spread evenly
  // over the fewest children that can hold them (childrenOf), so every
  // page but an empty root holds at least half a page.
  auto writeTree = [&](auto& self, std::uint64_t count, std::size_t h) -> std::uint32_t {
    if (h == 1) {
      startPage(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        auto [key, recno] = nextPair();
        putItem(i, 0, key, recno);
      }
      return sink.put(page);
    }
    const Children children = childrenOf(count, capacity[h - 1]);
    std::vector<std::uint32_t> childPages;
    std::vector<std::pair<std::string, std::uint32_t>> separators;
    for (std::uint64_t c = 0; c < children.count; ++c) {
      childPages.push_back(self(self, children.sizeOf(c), h - 1));
      if (c + 1 < children.count) {
        auto [key, recno] = nextPair();
        separators.emplace_back(std::string(key, keySize), recno);
      }
    }
    startPage(separators.size());
    for (std::size_t i = 0; i < separators.size(); ++i) {
      putItem(i, childPages[i], separators[i].first.data(), separators[i].second);
    }
    putItem(separators.size(), childPages.back(), nullptr, 0);
    return sink.put(page);
  };
  header_.root = writeTree(writeTree, n, std::max<std::size_t>(1, height));
}

void NtxBuilder::write(std::string_view name, OutputFile::Kind kind) {
  // Written whole beside the old file and renamed over it: a reader of the
  // old index never meets a half-written one.
  OutputFile file = OutputFile::create(name, kind);
  writeTo(file);
  file.commit();
}

void NtxBuilder::writeTo(OutputFile& file) {
  FileSink sink{file, {}};
  emit(sink);
  sink.flush();
  unsigned char head[ntx::kPageSize];
  encodeHeader(header_, head);
  file.writeAt(0, head, sizeof head);
}

std::string NtxBuilder::build() {
  std::string out(ntx::kPageSize, '\0');
  StringSink sink{out};
  emit(sink);
  unsigned char head[ntx::kPageSize];
  encodeHeader(header_, head);
  std::memcpy(out.data(), head, sizeof head);
  return out;
}

}  // namespace tobrix::table
