#include "runtime/table/ntx_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/lang/error.h"
#include "runtime/table/file_io.h"
#include "runtime/table/index_key.h"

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

NtxBuilder::NtxBuilder(std::string expression, int keySize, int decimals, std::size_t runBudget) {
  header_.expression = std::move(expression);
  header_.keySize = static_cast<std::uint16_t>(keySize);
  header_.itemSize = static_cast<std::uint16_t>(keySize + ntx::kItemHeader);
  header_.decimals = static_cast<std::uint16_t>(decimals);
  header_.maxKeys = static_cast<std::uint16_t>(ntx::maxKeysFor(static_cast<std::size_t>(keySize)));
  header_.halfKeys = static_cast<std::uint16_t>(header_.maxKeys / 2);
  const std::size_t perPair =
      static_cast<std::size_t>(keySize) + sizeof(std::uint32_t) + sizeof(Entry);
  runLimit_ = std::max<std::size_t>(2, runBudget / perPair);
}

NtxBuilder::~NtxBuilder() = default;

void NtxBuilder::add(std::string_view key, std::uint32_t recno) {
  keys_.insert(keys_.end(), key.begin(), key.end());
  recnos_.push_back(recno);
  ++count_;
  if (recnos_.size() >= runLimit_) spillRun();
}

void NtxBuilder::sortRun() {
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
      int c = compareKeys(keys + a.slot * keySize + 8, keys + b.slot * keySize + 8, keySize - 8);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  });
}

// A full run goes to the temporary file as sorted (key, record) pairs. When
// the file cannot be had or written (no room), the runs stay in memory, as
// all pairs did before runs were put aside; runs already in the file are
// good, since each is flushed before it counts.
void NtxBuilder::spillRun() {
  sortRun();
  const std::size_t keySize = header_.keySize;
  std::vector<char> out;
  out.reserve(order_.size() * (keySize + 4));
  for (const Entry& e : order_) {
    const char* key = keys_.data() + e.slot * keySize;
    out.insert(out.end(), key, key + keySize);
    unsigned char recno[4];
    writeLe32(recno, e.recno);
    out.insert(out.end(), recno, recno + 4);
  }
  runs_.push_back(putAside(spill_, std::move(out), order_.size()));
  keys_.clear();
  recnos_.clear();
  order_.clear();
}

// The pairs in key order, one at a time: straight from the sorted run when
// everything stayed in memory, else merged from the spilled runs (the last
// run spilled too) through a small buffer each.
class NtxBuilder::Merge {
 public:
  explicit Merge(NtxBuilder& builder) : b_(builder), keySize_(builder.header_.keySize) {
    if (b_.runs_.empty()) {
      b_.sortRun();
      return;
    }
    if (!b_.recnos_.empty()) b_.spillRun();
    const std::size_t pairBytes = keySize_ + 4;
    const std::size_t bufferPairs =
        std::max<std::size_t>(1, kRunBudget / b_.runs_.size() / pairBytes);
    for (SortedRun& sorted : b_.runs_) {
      if (sorted.held.empty()) {
        runs_.push_back(Run{sorted.offset, sorted.items, {}, 0, 0, bufferPairs});
        refill(runs_.back());
      } else {
        const auto pairs = static_cast<std::size_t>(sorted.items);
        runs_.push_back(Run{0, sorted.items, std::move(sorted.held), 0, pairs, pairs});
      }
    }
    for (std::size_t r = 0; r < runs_.size(); ++r) heap_.push_back(r);
    std::make_heap(heap_.begin(), heap_.end(), later());
  }

  // The next pair: its key (keySize bytes, good until the next call) and
  // record.
  std::pair<const char*, std::uint32_t> next() {
    if (runs_.empty()) {
      const Entry& e = b_.order_[inMemory_++];
      return {b_.keys_.data() + e.slot * keySize_, e.recno};
    }
    std::pop_heap(heap_.begin(), heap_.end(), later());
    Run& run = runs_[heap_.back()];
    const char* pair = run.buffer.data() + run.at * (keySize_ + 4);
    current_.assign(pair, keySize_);
    const std::uint32_t recno = readLe32(reinterpret_cast<const unsigned char*>(pair + keySize_));
    ++run.at;
    --run.left;
    if (run.at == run.held && run.left > 0) refill(run);
    if (run.at < run.held) {
      std::push_heap(heap_.begin(), heap_.end(), later());
    } else {
      heap_.pop_back();
    }
    return {current_.data(), recno};
  }

 private:
  struct Run {
    std::uint64_t offset;  // of its next unread pair in the file
    std::uint64_t left;    // pairs not yet taken
    std::vector<char> buffer;
    std::size_t at;    // next pair in the buffer
    std::size_t held;  // pairs in the buffer
    std::size_t bufferPairs;
  };

  void refill(Run& run) {
    const std::size_t pairBytes = keySize_ + 4;
    const std::uint64_t unread = run.left - (run.held - run.at);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(run.bufferPairs, unread));
    run.buffer.resize(want * pairBytes);
    b_.spill_.read(run.buffer.data(), run.buffer.size(), run.offset);
    run.offset += run.buffer.size();
    run.at = 0;
    run.held = want;
  }

  // Heap order: the run whose next pair comes first must be on top of the
  // max-heap, so this says "a's next pair comes after b's".
  bool comesAfter(std::size_t a, std::size_t b) const {
    const char* pa = runs_[a].buffer.data() + runs_[a].at * (keySize_ + 4);
    const char* pb = runs_[b].buffer.data() + runs_[b].at * (keySize_ + 4);
    const int c = compareKeys(pa, pb, keySize_);
    if (c != 0) return c > 0;
    return readLe32(reinterpret_cast<const unsigned char*>(pa + keySize_)) >
           readLe32(reinterpret_cast<const unsigned char*>(pb + keySize_));
  }
  struct Later {
    const Merge* merge;
    bool operator()(std::size_t a, std::size_t b) const { return merge->comesAfter(a, b); }
  };
  Later later() const { return Later{this}; }

  NtxBuilder& b_;
  std::size_t keySize_;
  std::vector<Run> runs_;
  std::vector<std::size_t> heap_;  // runs with pairs left
  std::string current_;            // the key last taken from a run
  std::size_t inMemory_ = 0;       // next entry of order_ when nothing spilled
};

template <typename Sink>
void NtxBuilder::emit(Sink& sink) {
  const std::size_t keySize = header_.keySize;
  const std::size_t itemSize = header_.itemSize;
  const std::size_t maxKeys = header_.maxKeys;
  const std::size_t slotsStart = 2 + 2 * (maxKeys + 1);
  const std::uint64_t n = count_;
  Merge pairs(*this);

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
  // over the fewest children that can hold them, so every page but an
  // empty root holds at least half a page.
  auto writeTree = [&](auto& self, std::uint64_t count, std::size_t h) -> std::uint32_t {
    if (h == 1) {
      startPage(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        auto [key, recno] = pairs.next();
        putItem(i, 0, key, recno);
      }
      return sink.put(page);
    }
    const std::uint64_t below = capacity[h - 1];
    const std::uint64_t children = (count + 1 + below) / (below + 1);
    const std::uint64_t inChildren = count - (children - 1);
    std::vector<std::uint32_t> childPages;
    std::vector<std::pair<std::string, std::uint32_t>> separators;
    for (std::uint64_t c = 0; c < children; ++c) {
      std::uint64_t size = inChildren / children + (c < inChildren % children ? 1 : 0);
      childPages.push_back(self(self, size, h - 1));
      if (c + 1 < children) {
        auto [key, recno] = pairs.next();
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

void NtxBuilder::write(std::string_view name) {
  // Written whole beside the old file and renamed over it: a reader of the
  // old index never meets a half-written one.
  OutputFile file = OutputFile::create(name, OutputFile::Kind::Data);
  FileSink sink{file, {}};
  emit(sink);
  sink.flush();
  unsigned char head[ntx::kPageSize];
  encodeHeader(header_, head);
  file.writeAt(0, head, sizeof head);
  file.commit();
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
